/*
 * Finds the string literals of C++ source text in one forward pass, stepping over comments and
 * character literals so that quotes inside them do not open a string. scanLiterals records each
 * value with the offset where it began. stringLiterals keeps just the values, while languageKeys
 * returns to the source at those offsets to see which call surrounds the literal. An unclosed
 * block comment or raw string ends the pass, and what was found before it is still returned.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A small C++ lexer: the string literals of a source text, comments skipped.
namespace assettest {

struct SourceFile {
  std::string path;
  std::string text;
};

struct Literal {
  std::string value;
  // For a raw string this is the R, even when an encoding prefix stands before it; for an ordinary
  // one it is the quote.
  size_t begin = 0;  // offset of the literal's opening quote (or its prefix)
};

inline std::vector<Literal> scanLiterals(std::string_view s) {
  std::vector<Literal> out;
  size_t i = 0;
  auto isIdent = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      i = s.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i = s.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      i += 2;
    } else if (c == '\'') {
      // Character literal: skip to its closing quote.
      ++i;
      while (i < s.size() && s[i] != '\'') i += s[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' && (i == 0 || !isIdent(s[i - 1]) ||
                                                                  s[i - 1] == '8' || s[i - 1] == 'u' ||
                                                                  s[i - 1] == 'U' || s[i - 1] == 'L')) {
      size_t open = s.find('(', i + 2);
      if (open == std::string_view::npos) break;
      // The delimiter lies between the quote and the parenthesis. For R"x(a)b)x" it is x, so the
      // end mark is )x" and the value is a)b, with the inner parenthesis kept.
      std::string close = ")" + std::string(s.substr(i + 2, open - i - 2)) + "\"";
      size_t end = s.find(close, open + 1);
      if (end == std::string_view::npos) break;
      out.push_back({std::string(s.substr(open + 1, end - open - 1)), i});
      i = end + close.size();
    } else if (c == '"') {
      std::string value;
      size_t start = i++;
      // A line end also stops the literal, so a missing closing quote cannot swallow the lines
      // after it.
      while (i < s.size() && s[i] != '"' && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < s.size()) {
          char e = s[i + 1];
          // \n and \t become the characters they stand for; otherwise the character after the
          // backslash is kept, so \" gives a quote that does not end the literal.
          value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          i += 2;
        } else {
          value += s[i++];
        }
      }
      ++i;
      out.push_back({std::move(value), start});
    } else {
      ++i;
    }
  }
  return out;
}

inline std::vector<std::string> stringLiterals(std::string_view s) {
  std::vector<std::string> out;
  for (auto& lit : scanLiterals(s)) out.push_back(std::move(lit.value));
  return out;
}

// Keys passed as a lone literal: getStringForKey("key").
inline std::vector<std::string> languageKeys(std::string_view s) {
  std::vector<std::string> out;
  const std::string_view call = "getStringForKey";
  for (const auto& lit : scanLiterals(s)) {
    size_t j = lit.begin;
    // Walk back over blanks and the opening parenthesis to the function name.
    while (j > 0 && (s[j - 1] == ' ' || s[j - 1] == '\t' || s[j - 1] == '\n')) --j;
    if (j == 0 || s[j - 1] != '(') continue;
    --j;
    while (j > 0 && (s[j - 1] == ' ' || s[j - 1] == '\t')) --j;
    // The length test comes first because j is unsigned and the subtraction would wrap near the
    // start of the text. Just the ending is compared, so a call through an object or pointer
    // matches too.
    if (j < call.size() || s.substr(j - call.size(), call.size()) != call) continue;
    // The literal must be the whole argument.
    size_t after = s.find_first_not_of(" \t\n", s.find('"', lit.begin + 1) + 1);
    // A comma or an operator after the literal means the argument is more than a fixed key, so it
    // is left out.
    if (after == std::string_view::npos || s[after] != ')') continue;
    out.push_back(lit.value);
  }
  return out;
}

}  // namespace assettest
