#pragma once
// Text conversions of the calling thread in UTF-8 for as long as a scope
// lives, whatever the process's locale (often "C", which converts ASCII
// only). Libraries that turn stored names into the "current locale" (an
// archive's UTF-16 entry names) then give UTF-8. Only the character type
// changes, and only on this thread; numbers, dates and other threads keep
// theirs. Where no UTF-8 locale is installed the scope changes nothing.
namespace ombrix::os {

class Utf8TextScope {
 public:
  Utf8TextScope();
  ~Utf8TextScope();
  Utf8TextScope(const Utf8TextScope&) = delete;
  Utf8TextScope& operator=(const Utf8TextScope&) = delete;

 private:
  void* previous_ = nullptr;  // the thread's locale before the scope
};

}  // namespace ombrix::os
