#include "diagnostics/line_text.hpp"

#include <cstdio>
#include <optional>

namespace vornix {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Beyond ASCII, what a viewer of the line would take as a line break or a change of direction.
constexpr CodePointRange hidden_in_line[] = {
    {0x80, 0x9F},      // C1 controls, NEL among them
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x202E},  // line and paragraph separators, embeddings and overrides
    {0x2066, 0x2069},  // isolates
};

bool hidden(char32_t code_point) {
  for (const auto& range : hidden_in_line) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

struct Sequence {
  char32_t code_point;
  std::size_t length;
};

// The code point of the well-formed two- or three-byte UTF-8 sequence `text` starts with: every
// character escaped here is one of those.
std::optional<Sequence> short_sequence_at_start(std::string_view text) {
  const auto byte = [&](std::size_t i) -> char32_t { return static_cast<unsigned char>(text[i]); };
  const auto continues = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  if (text.empty()) return std::nullopt;
  const char32_t lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF && continues(1)) return Sequence{((lead & 0x1F) << 6) | (byte(1) & 0x3F), 2};
  if (lead >= 0xE0 && lead <= 0xEF && continues(1) && continues(2)) {
    const char32_t code_point = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    const bool overlong = code_point < 0x800;
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (!overlong && !surrogate) return Sequence{code_point, 3};
  }
  return std::nullopt;
}

void append_escaped(std::string& out, char32_t code_point) {
  char escaped[16];
  std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(code_point));
  out += escaped;
}

void append_ascii(std::string& out, char c) {
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\0': out += "\\0"; break;
    default:
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        append_escaped(out, static_cast<unsigned char>(c));
      } else {
        out += c;
      }
  }
}

}  // namespace

std::string escaped_for_line(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      append_ascii(out, text[i++]);
      continue;
    }
    const auto sequence = short_sequence_at_start(text.substr(i));
    if (sequence && hidden(sequence->code_point)) {
      append_escaped(out, sequence->code_point);
      i += sequence->length;
    } else {
      // The rest of a character that is shown as it is, or a byte that is not UTF-8.
      out += text[i++];
    }
  }
  return out;
}

std::string quoted_for_line(std::string_view text) { return "\"" + escaped_for_line(text) + "\""; }

}  // namespace vornix
