/*
 * Builds one JSON object per picture outcome. JsonString escapes text sequence by sequence, and
 * OutcomeJsonLine adds the sizes, the box, the margins removed, the output, the outcome word and
 * any error, writing null for what was not measured or written.
 */
#include "app/outcome_json.h"

#include <cstdint>
#include <cstdio>

#include "platform/display_text.h"

namespace wt {
namespace {

void AppendEscape(const char* format, unsigned value, std::string* json) {
  // Eight bytes hold the six-character escapes plus the terminating NUL.
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  *json += text;
}

std::string Number(int64_t value) { return std::to_string(value); }

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<uint8_t>(text[i]);
    const size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) {
      AppendEscape("\\udc%02x", byte, &json);
      ++i;
      continue;
    }
    if (length == 2 && byte == 0xC2 && static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
      AppendEscape("\\u%04x", static_cast<uint8_t>(text[i + 1]), &json);  // C1
    } else if (length > 1) {
      json.append(text.substr(i, length));
    } else if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte == '\n') {
      json += "\\n";
    } else if (byte == '\t') {
      json += "\\t";
    } else if (byte == '\r') {
      json += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendEscape("\\u%04x", byte, &json);
    } else {
      json += static_cast<char>(byte);
    }
    i += length;
  }
  return json + "\"";
}

std::string OutcomeJsonLine(const std::string& path, const PictureOutcome& outcome) {
  std::string json = "{\"path\": " + JsonString(path);
  if (outcome.measured) {
    const Rect& box = outcome.box;
    json += ", \"width\": " + Number(outcome.width) + ", \"height\": " + Number(outcome.height);
    json += ", \"box\": {\"x\": " + Number(box.left) + ", \"y\": " + Number(box.top) +
            ", \"width\": " + Number(box.width) + ", \"height\": " + Number(box.height) + "}";
    // Right and bottom are computed in 64 bits. With width 100, left 10 and box width 80, 10
    // pixels are removed on the right.
    json += ", \"removed\": {\"top\": " + Number(box.top) +
            ", \"right\": " + Number(int64_t{outcome.width} - box.left - box.width) +
            ", \"bottom\": " + Number(int64_t{outcome.height} - box.top - box.height) +
            ", \"left\": " + Number(box.left) + "}";
  } else {
    json += ", \"width\": null, \"height\": null, \"box\": null, \"removed\": null";
  }
  json += ", \"output\": " + (outcome.written ? JsonString(outcome.output_path) : "null");
  // A failure wins over skipped and written, so a failed picture always reads "error".
  const char* said = outcome.Failed()    ? "error"
                     : outcome.skipped   ? "skipped"
                     : outcome.written   ? "written"
                                         : "not written";
  json += ", \"outcome\": \"" + std::string(said) + "\"";
  json += ", \"changed\": " +
          std::string(!outcome.measured ? "null" : outcome.Changed() ? "true" : "false");
  if (outcome.Failed()) {
    const std::string error =
        outcome.cause.empty() ? outcome.message : outcome.message + " (" + outcome.cause + ")";
    json += ", \"error\": " + JsonString(error);
  }
  return json + "}";
}

}  // namespace wt
