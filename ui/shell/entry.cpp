#include "ui/shell/entry.h"

#include "ui/shell/singletons.h"

extern "C" {

int init_pyd() {
  selkar::initialize_singletons();
  return 0;
}

int shut_pyd() {
  selkar::finalize_singletons();
  return 0;
}
}
