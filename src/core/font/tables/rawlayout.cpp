/*
 * Renumbers the font's raw layout tables for one glyph index map in two phases.
 * RenumberLayoutTables computes new bytes for each distinct layout tag without touching the font,
 * and sorts the outcomes into changed, unread and refused. ApplyLayoutRenumbering then moves the
 * changed bytes in. The largest table and every table under 16 KiB run on the calling thread, and
 * the other tables run in async tasks. Each job writes only its own TJob and reads the shared map.
 */
#include "font/tables/rawlayout.h"

#include <future>

#include "font/font.h"

namespace cvl {

namespace {

struct TJob {
  std::string Tag;
  TByteSpan Bytes;
  // Result is filled by RunJob; Counts is filled only when the map deletes glyphs.
  TLayoutRenumberResult Result;
  TLayoutRuleCounts Counts;
};

// Tables this small are renumbered on the calling thread: starting a thread costs more.
constexpr size_t SideBySideSize = 16 * 1024;

void RunJob(TJob& job, const TGlyphIndexMap& map) {
  job.Result = RenumberLayoutTable(job.Tag, job.Bytes, map, map.Deletes() ? &job.Counts : nullptr);
}

}  // namespace

TLayoutRenumbering RenumberLayoutTables(const TFTfont& font, const TGlyphIndexMap& map) {
  std::vector<TJob> jobs;
  for (const TFTunknown& u : font.Unknowns) {
    if (u.Tag == RemovedTableTag) continue;
    std::string tag = TagToString(u.Tag);
    if (!IsRenumberedLayoutTable(tag)) continue;
    bool seen = false;
    // Only the first table with a given tag is renumbered.
    for (const TJob& j : jobs) seen = seen || j.Tag == tag;
    if (!seen) jobs.push_back({tag, u.Data, {}, {}});
  }
  // The largest table on this thread, the other large ones on threads of their own.
  size_t largest = 0;
  // With no jobs, largest stays 0 and the loops below do nothing.
  for (size_t i = 1; i < jobs.size(); ++i)
    if (jobs[i].Bytes.size() > jobs[largest].Bytes.size()) largest = i;
  std::vector<std::future<void>> running;
  for (size_t i = 0; i < jobs.size(); ++i)
    if (i != largest && jobs[i].Bytes.size() >= SideBySideSize)
      running.push_back(std::async(std::launch::async, RunJob, std::ref(jobs[i]), std::cref(map)));
  for (size_t i = 0; i < jobs.size(); ++i)
    if (i == largest || jobs[i].Bytes.size() < SideBySideSize) RunJob(jobs[i], map);
  // get waits for each task and passes on any exception it threw.
  for (std::future<void>& f : running) f.get();

  TLayoutRenumbering plan;
  for (TJob& job : jobs) {
    const TLayoutRenumberResult& r = job.Result;
    // Counts from every readable table are summed, but only tables whose outcome is Changed carry
    // new bytes.
    if (r.Ok()) {
      plan.RemovedRules += job.Counts;
      if (r.Outcome == TLayoutRenumberResult::TOutcome::Changed) plan.Changed.emplace_back(job.Tag, std::move(job.Result.Bytes));
    } else if (r.ErrorKind == TLayoutErrorKind::Damaged || r.ErrorKind == TLayoutErrorKind::Unsupported) {
      plan.Unread.push_back(job.Tag);
    } else if (plan.RefusingTable.empty()) {
      plan.RefusingTable = job.Tag;
      plan.RefusalKind = r.ErrorKind;
      plan.RefusalDetail = r.Detail;
    }
  }
  return plan;
}

void ApplyLayoutRenumbering(TFTfont& font, TLayoutRenumbering& plan) {
  for (auto& [tag, bytes] : plan.Changed)
    if (TFTunknown* t = font.RawTable(tag)) t->Data = std::move(bytes);
  // The moved-from entries are cleared, so applying the same plan again changes nothing; a tag the
  // font no longer holds is skipped.
  plan.Changed.clear();
}

std::vector<std::string> ChangedLayoutTags(const TLayoutRenumbering& plan) {
  std::vector<std::string> tags;
  for (const auto& [tag, bytes] : plan.Changed) tags.push_back(tag);
  return tags;
}

std::string LayoutRefusalText(const TLayoutRenumbering& plan, const std::string& operation) {
  if (plan.RefusingTable.empty()) return "";
  std::string text = "Cannot " + operation + " the glyphs: ";
  std::string tag = plan.RefusingTable;
  while (!tag.empty() && tag.back() == ' ') tag.pop_back();
  // An overflow gets a fixed sentence naming the trimmed tag; other kinds use the engine's detail.
  if (plan.RefusalKind == TLayoutErrorKind::Overflow)
    return text + "the " + tag + " table renumbered for them would not fit the 16-bit offsets of its format.";
  return text + plan.RefusalDetail + ".";
}

}  // namespace cvl
