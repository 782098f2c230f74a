#pragma once
// Text filters of the data tree: a row passes when its key and main name
// satisfy the filter's words.
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace selkar::tb4 {

class Filter {
 public:
  virtual ~Filter() = default;
  virtual bool match(std::string_view text1, std::string_view text2) const = 0;
};

// Words split at single spaces, lower-cased, cut at the first line break.
// "-word" excludes (when found in both texts); every other word, an empty one
// too, must be found in both texts. A lone "-" is dropped.
class FilterMatch : public Filter {
 public:
  explicit FilterMatch(std::string_view text);
  bool match(std::string_view text1, std::string_view text2) const override;

  std::vector<std::string> include;
  std::vector<std::string> exclude;
};

// Words split at single spaces, cut at the first line break, each an
// ECMAScript expression matched case-insensitively anywhere in either text.
// A word that does not compile drops itself and every later word.
class FilterRegex : public Filter {
 public:
  explicit FilterRegex(std::string_view text);
  bool match(std::string_view text1, std::string_view text2) const override;

  std::vector<std::regex> expressions;
};

// The text up to the first carriage return or line feed, split at every
// single space (consecutive spaces give empty words).
std::vector<std::string_view> filter_words(std::string_view text);

}  // namespace selkar::tb4
