/*
 * Turns a filter text into lower-cased include and exclude words, or into case-insensitive regular
 * expressions, and tests a row's two texts against them. Both kinds split the text with
 * filter_words. The constructor builds the word lists once; match only reads them and lowers both
 * texts again on every call.
 */
#include "ui/workspace/tree_filter.h"

namespace selkar::tb4 {

namespace {

// Lowers ASCII letters only; any other byte, including each byte of a UTF-8 sequence, passes
// through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace

std::vector<std::string_view> filter_words(std::string_view text) {
  // 'ab cd\nef' keeps only 'ab cd'; a text without a line break stays whole, because find_first_of
  // returns npos.
  text = text.substr(0, text.find_first_of("\r\n"));
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // Each space ends a word, so 'a  b' gives 'a', '' and 'b', and an empty text gives one empty
  // word. The last piece runs to the end of the text.
  while (true) {
    const std::size_t space = text.find(' ', start);
    words.push_back(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return words;
}

FilterMatch::FilterMatch(std::string_view text) {
  const std::string low = lowered(text);
  // The words are views into low, which dies when the constructor returns, so emplace_back copies
  // them into owned strings.
  for (const std::string_view word : filter_words(low)) {
    // '-abc' excludes 'abc' and a lone '-' is skipped. An empty word goes to include, where find
    // always succeeds.
    if (word.size() > 1 && word.front() == '-') {
      exclude.emplace_back(word.substr(1));
    } else if (word != "-") {
      include.emplace_back(word);
    }
  }
}

bool FilterMatch::match(std::string_view text1, std::string_view text2) const {
  const std::string a = lowered(text1);
  const std::string b = lowered(text2);
  for (const std::string& word : include) {
    // Include 'ab' passes the texts 'xAB' and 'ab', but fails 'xab' and 'cd'.
    if (a.find(word) == std::string::npos || b.find(word) == std::string::npos) return false;
  }
  for (const std::string& word : exclude) {
    // An exclude word rejects the row only when both texts contain it; a word found in one text
    // leaves the row shown.
    if (a.find(word) != std::string::npos && b.find(word) != std::string::npos) return false;
  }
  return true;
}

FilterRegex::FilterRegex(std::string_view text) {
  for (const std::string_view word : filter_words(text)) {
    try {
      expressions.emplace_back(word.begin(), word.end(), std::regex::ECMAScript | std::regex::icase);
    } catch (const std::regex_error&) {
      break;
    }
  }
}

bool FilterRegex::match(std::string_view text1, std::string_view text2) const {
  for (const std::regex& expression : expressions) {
    // A row fails on the first expression found in neither text. With no expressions, for example
    // when the first word did not compile, every row passes.
    if (!std::regex_search(text1.begin(), text1.end(), expression) &&
        !std::regex_search(text2.begin(), text2.end(), expression)) {
      return false;
    }
  }
  return true;
}

}  // namespace selkar::tb4
