#include "app/batch_trim.h"

#include <algorithm>
#include <future>
#include <new>
#include <optional>
#include <unordered_map>

#include "app/outcome_report.h"
#include "app/quoted_name.h"
#include "app/progress_line.h"
#include "core/task_pool.h"
#include "platform/file_names.h"
#include "platform/picture_batch.h"

namespace wt {
namespace {

// The trim of one picture on a thread of the pool: whatever happens, an
// outcome.
PictureOutcome TrimOneOf(const std::string& path, const TrimSettings& settings,
                         const Limits& limits, TaskPool* pool) {
  try {
    return TrimOnePicture(path, settings, limits, pool);
  } catch (const std::bad_alloc&) {
    PictureOutcome outcome;
    outcome.message = kCannotLoadMessage;
    outcome.cause = "out of memory";
    return outcome;
  }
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
  std::vector<std::string> output_entries(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    files[i] = FileKeyOf(paths[i]);
    identities[i] = files[i] ? FileKeyText(*files[i]) : "name " + EntryKeyText(paths[i]);
    first_of_file.emplace(identities[i], i);
    if (!outputs_apart) continue;
    const std::string output = OutputPathOf(paths[i], settings);
    output_entries[i] = EntryKeyText(output);
    output_of_entry.emplace(output_entries[i], i);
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
    const auto [writer, first] = writer_of.emplace(output_entries[i], i);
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
  // A thread a core, for the pictures and the work inside each alike; each
  // picture in flight may use its share of the memory limit, so together
  // they stay within it.
  const unsigned cores = std::max(1u, UsableCores());
  const auto at_once = static_cast<unsigned>(std::min<size_t>(cores, paths.size()));
  const Limits share = ShareOfLimits(limits, at_once);
  std::vector<std::promise<PictureOutcome>> ends(paths.size());
  {
    TaskPool pool(cores);
    for (size_t i = 0; i < paths.size(); ++i) {
      pool.PostPicture([&, i] {
        ends[i].set_value(roles[i].kind == PictureRole::Kind::kTrim
                              ? TrimOneOf(paths[i], settings, share, &pool)
                              : NotTrimmed(roles[i], paths, i, settings));
      });
    }
    // Reported in the order named, each as soon as it and those before it
    // have ended.
    for (size_t i = 0; i < paths.size(); ++i) {
      progress.Show(i + 1, paths.size(), paths[i]);
      const PictureOutcome outcome = ends[i].get_future().get();
      progress.Clear();
      report.Add(paths[i], outcome);
    }
  }
  return report.Finish();
}

}  // namespace wt
