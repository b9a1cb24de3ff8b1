#include "app/batch_trim.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "app/outcome_report.h"
#include "app/quoted_name.h"
#include "app/progress_line.h"
#include "platform/file_names.h"
#include "platform/picture_batch.h"

namespace wt {
namespace {

// Texts each ended by a zero byte (no path or message holds one): the
// flags, the message, the cause, the output path, the six numbers of the
// size and box, the number of warnings and the warnings, the number of notes
// and the notes.
class OutcomeWriter {
 public:
  void Text(const std::string& text) {
    bytes_ += text;
    bytes_ += '\0';
  }
  void Number(int64_t number) { Text(std::to_string(number)); }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class OutcomeReader {
 public:
  explicit OutcomeReader(const std::string& bytes) : bytes_(bytes) {}
  std::optional<std::string> Text() {
    const size_t zero = at_ < bytes_.size() ? bytes_.find('\0', at_) : std::string::npos;
    if (zero == std::string::npos) return std::nullopt;
    std::string text = bytes_.substr(at_, zero - at_);
    at_ = zero + 1;
    return text;
  }
  std::optional<int32_t> Number() {
    const std::optional<std::string> text = Text();
    int32_t number = 0;
    if (!text || text->empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return number;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

PictureOutcome EndedWithoutAResult() {
  PictureOutcome outcome;
  outcome.message = "ended without a result";
  return outcome;
}

PictureOutcome Skipped(std::string why) {
  PictureOutcome outcome;
  outcome.skipped = true;
  outcome.notes.push_back("skipped, " + std::move(why));
  return outcome;
}

// What a picture that is not trimmed gets, by its role.
PictureOutcome NotTrimmed(const PictureRole& role, const std::vector<std::string>& paths,
                          size_t index, const TrimSettings& settings) {
  const std::string& other = paths[role.other];
  switch (role.kind) {
    case PictureRole::Kind::kNamedBefore:
      return Skipped(paths[index] == other ? std::string("it is named before")
                                           : "it is the same file as " + QuotedName(other));
    case PictureRole::Kind::kOutputOf:
      return Skipped("it is the output of " + QuotedName(other));
    case PictureRole::Kind::kSameOutputAs:
    case PictureRole::Kind::kTrim:
      break;
  }
  PictureOutcome outcome;
  outcome.message = kCannotSaveMessage;
  outcome.cause = QuotedName(OutputPathOf(paths[index], settings)) +
                  " is the output of " + QuotedName(other) + " already";
  return outcome;
}

}  // namespace

std::string EncodeOutcome(const PictureOutcome& outcome) {
  OutcomeWriter writer;
  std::string flags;
  if (outcome.written) flags += 'w';
  if (outcome.skipped) flags += 's';
  if (outcome.measured) flags += 'm';
  writer.Text(flags);
  writer.Text(outcome.message);
  writer.Text(outcome.cause);
  writer.Text(outcome.output_path);
  for (const int32_t number : {outcome.width, outcome.height, outcome.box.left, outcome.box.top,
                               outcome.box.width, outcome.box.height}) {
    writer.Number(number);
  }
  for (const std::vector<std::string>* list : {&outcome.warnings, &outcome.notes}) {
    writer.Number(static_cast<int64_t>(list->size()));
    for (const std::string& text : *list) writer.Text(text);
  }
  return writer.Take();
}

PictureOutcome DecodeOutcome(const std::string& bytes) {
  OutcomeReader reader(bytes);
  PictureOutcome outcome;
  const std::optional<std::string> flags = reader.Text();
  std::optional<std::string> texts[3];
  for (auto& text : texts) text = reader.Text();
  std::optional<int32_t> numbers[6];
  for (auto& number : numbers) number = reader.Number();
  if (!flags || !texts[2] ||
      !std::all_of(std::begin(numbers), std::end(numbers), [](auto& n) { return n.has_value(); })) {
    return EndedWithoutAResult();
  }
  outcome.written = flags->find('w') != std::string::npos;
  outcome.skipped = flags->find('s') != std::string::npos;
  outcome.measured = flags->find('m') != std::string::npos;
  outcome.message = *texts[0];
  outcome.cause = *texts[1];
  outcome.output_path = *texts[2];
  outcome.width = *numbers[0];
  outcome.height = *numbers[1];
  outcome.box = Rect{*numbers[2], *numbers[3], *numbers[4], *numbers[5]};
  for (std::vector<std::string>* list : {&outcome.warnings, &outcome.notes}) {
    const std::optional<int32_t> count = reader.Number();
    if (!count || *count < 0) return EndedWithoutAResult();
    for (int32_t i = 0; i < *count; ++i) {
      std::optional<std::string> text = reader.Text();
      if (!text) return EndedWithoutAResult();
      list->push_back(std::move(*text));
    }
  }
  return reader.AtEnd() ? outcome : EndedWithoutAResult();
}

namespace {

// A text that names one file or one name in a folder, for lookups.
std::string FileKeyText(const FileKey& key) {
  return std::to_string(key.device) + ':' + std::to_string(key.number);
}
std::string EntryKeyText(const std::string& path) {
  const std::optional<EntryKey> key = EntryKeyOf(path);
  // A folder that cannot be reached: the spelling is all there is.
  if (!key) return "?" + path;
  return FileKeyText(key->folder) + '/' + key->name;
}

}  // namespace

std::vector<PictureRole> PlanBatch(const std::vector<std::string>& paths,
                                   const TrimSettings& settings) {
  using Kind = PictureRole::Kind;
  std::vector<PictureRole> roles(paths.size());
  // Outputs are skipped, and must be told apart, only where they are
  // written; a picture replaced in place is its own output.
  const bool outputs_apart =
      !settings.write_nothing && settings.output_place != OutputPlace::kInPlace;
  std::vector<std::optional<FileKey>> files(paths.size());
  std::unordered_map<std::string, size_t> first_of_file;
  std::unordered_map<std::string, size_t> output_of_entry;  // output name -> its picture
  std::unordered_map<std::string, size_t> output_of_file;   // output's file -> its picture
  // A name that leads to no file is told apart by its name in its folder.
  std::vector<std::string> identities(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    files[i] = FileKeyOf(paths[i]);
    identities[i] = files[i] ? FileKeyText(*files[i]) : "name " + EntryKeyText(paths[i]);
    first_of_file.emplace(identities[i], i);
    if (!outputs_apart) continue;
    const std::string output = OutputPathOf(paths[i], settings);
    output_of_entry.emplace(EntryKeyText(output), i);
    if (const std::optional<FileKey> file = FileKeyOf(output)) {
      output_of_file.emplace(FileKeyText(*file), i);
    }
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    PictureRole& role = roles[i];
    if (const size_t first = first_of_file.at(identities[i]); first != i) {
      role = {Kind::kNamedBefore, first};
      continue;
    }
    if (!outputs_apart) continue;
    // Its own name, or the file behind it, is where another's output goes.
    std::optional<size_t> source;
    if (const auto named = output_of_entry.find(EntryKeyText(paths[i]));
        named != output_of_entry.end() && named->second != i) {
      source = named->second;
    } else if (files[i]) {
      if (const auto file = output_of_file.find(FileKeyText(*files[i]));
          file != output_of_file.end() && file->second != i) {
        source = file->second;
      }
    }
    if (source) role = {Kind::kOutputOf, *source};
  }
  if (!outputs_apart) return roles;
  // Two pictures trimmed into one file: the later is refused.
  std::unordered_map<std::string, size_t> writer_of;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (roles[i].kind != Kind::kTrim) continue;
    const auto [writer, first] =
        writer_of.emplace(EntryKeyText(OutputPathOf(paths[i], settings)), i);
    if (!first) roles[i] = {Kind::kSameOutputAs, writer->second};
  }
  return roles;
}

Limits ShareOfLimits(const Limits& limits, unsigned parallel) {
  Limits share = limits;
  share.pixel_memory = std::max<uint64_t>(limits.pixel_memory / std::max(parallel, 1u), 1);
  return share;
}

int TrimPictureBatch(const std::vector<std::string>& paths, const TrimSettings& settings,
                     const ReportSettings& report_settings, const Limits& limits) {
  OutcomeReport report(paths.size(), report_settings);
  ProgressLine progress(paths.size() > 1 && ErrorStreamIsTerminal());
  const std::vector<PictureRole> roles = PlanBatch(paths, settings);
  auto trim = [&](size_t index, const Limits& share) {
    if (roles[index].kind != PictureRole::Kind::kTrim) {
      return NotTrimmed(roles[index], paths, index, settings);
    }
    return TrimOnePicture(paths[index], settings, share);
  };
  const unsigned parallel =
      static_cast<unsigned>(std::min<size_t>(BatchProcessLimit(), paths.size()));
  if (parallel <= 1) {
    for (size_t i = 0; i < paths.size(); ++i) {
      progress.Show(i + 1, paths.size(), paths[i]);
      const PictureOutcome outcome = trim(i, limits);
      progress.Clear();
      report.Add(paths[i], outcome);
    }
    return report.Finish();
  }

  // Each picture in flight may use its share of the limit, so together they
  // stay within it.
  const Limits share = ShareOfLimits(limits, parallel);
  BatchJobs jobs;
  jobs.count = paths.size();
  jobs.run = [&](size_t index) { return EncodeOutcome(trim(index, share)); };
  jobs.started = [&](size_t index) { progress.Show(index + 1, paths.size(), paths[index]); };
  jobs.ended = [&](size_t index, const BatchJobEnd& end) {
    progress.Clear();
    if (!end.error_output.empty()) {
      std::fwrite(end.error_output.data(), 1, end.error_output.size(), stderr);
      std::fflush(stderr);
    }
    PictureOutcome outcome;
    if (end.finished) {
      outcome = DecodeOutcome(end.result);
    } else if (end.signal_number != 0) {
      outcome.message = "ended by signal " + std::to_string(end.signal_number);
    } else {
      outcome = EndedWithoutAResult();
    }
    report.Add(paths[index], outcome);
    progress.Restore();
  };
  RunBatch(jobs, parallel);
  progress.Clear();
  return report.Finish();
}

}  // namespace wt
