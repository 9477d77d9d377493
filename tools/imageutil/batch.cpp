/*
 * Runs one image command over files, either a single input and output pair or a whole batch
 * written into a folder. RunFiles checks the arguments and settles each output name before a batch
 * starts work. Worker threads then draw input indexes from a shared atomic counter, each with its
 * own session on the shared component. They report through one mutex-guarded progress object, so
 * messages and the redrawn line do not mix. An interrupt only sets a flag that workers read
 * between files, so a file already begun is finished.
 */
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "component.h"

namespace imageutil {
namespace {

// 128 plus 2, the number of SIGINT, as shells report an interrupted program.
constexpr int kInterruptedStatus = 130;

std::atomic<bool> g_interrupted{false};

void Interrupted() {
  g_interrupted.store(true);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The output's name: the input's, in `folder`, with `extension` if given.
Arg OutputFor(const Arg& in, const std::string& folder, const char* extension) {
  std::string name = BaseName(in.text);
  if (extension) {
    // Only the last suffix is replaced: "a.tar.gz" with "png" gives "a.tar.png". A name whose only
    // dot comes first, such as ".gz", is kept whole and becomes ".gz.png".
    const auto dot = name.rfind('.');
    name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "." + extension;
  }
  Arg out;
  // An empty folder counts as ending in a slash, since adding one would turn a relative name into
  // a path at the root.
  const char last = folder.empty() ? '/' : folder.back();
  out.text = folder + (last == '/' || last == '\\' ? "" : "/") + name;
  out.valid = Utf8ToUtf16(out.text, &out.wide);
  return out;
}

std::string Clock(double seconds) {
  // Rounds to the nearest second, so 89.6 gives "1:30"; minutes run on past 59.
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// The progress line on standard error, redrawn at most ten times a second.
class Progress {
 public:
  Progress(std::size_t total, bool shown) : total_(total), shown_(shown), start_(Now()) {}

  void Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    const double now = Now();
    if (shown_ && (now - drawn_ >= 0.1 || done_ == total_)) Draw(now);
  }
  // Writes a message on a line of its own, above the progress line.
  void Say(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A nonzero drawn_ means a progress line is on screen, so it is blanked with width_ spaces
    // before the message.
    if (shown_ && drawn_ > 0) WriteErr("\r" + std::string(width_, ' ') + "\r");
    WriteErr(text);
    if (shown_ && drawn_ > 0) Draw(Now());
  }
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shown_ && drawn_ > 0) WriteErr("\n");
  }

 private:
  static double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  // The caller must hold mutex_. With 20 of 50 files done in 4 s the rate is 5.0, and the 30 left
  // give "0:06".
  void Draw(double now) {
    drawn_ = now;
    const double elapsed = now - start_;
    const double rate = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0;
    char text[160];
    std::snprintf(text, sizeof text, "%zu/%zu files, %.1f files/s, %s left", done_, total_, rate,
                  rate > 0 ? Clock(static_cast<double>(total_ - done_) / rate).c_str() : "?");
    std::string line = text;
    const std::size_t shown = line.size();
    // Spaces cover the tail of a longer previous line; width_ keeps the length without them.
    if (line.size() < width_) line.resize(width_, ' ');
    width_ = shown;
    WriteErr("\r" + line);
  }

  std::mutex mutex_;
  const std::size_t total_;
  const bool shown_;
  const double start_;
  double drawn_ = 0;
  std::size_t done_ = 0;
  std::size_t width_ = 0;
};

}  // namespace

int RunFiles(Component& component, const Command& command, const Parsed& parsed) {
  const std::size_t count = parsed.positional.size();
  // The parameters are the last k positionals. The cap at count keeps the iterator arithmetic
  // below in range when too few were given.
  const std::size_t k = std::min(command.params(parsed), count);
  const Params params(parsed.positional.end() - static_cast<std::ptrdiff_t>(k), parsed.positional.end());
  const Arg* outDir = parsed.Value("out-dir");
  const std::string names = std::string(outDir ? "IN... --out-dir DIR" : "IN OUT") + command.paramNames;
  if (!outDir) {
    if (parsed.Has("jobs")) throw UsageError{"--jobs goes with --out-dir"};
    parsed.ExpectPositional(2 + k, 2 + k, names.c_str());
  } else if (count < 1 + k) {
    throw UsageError{"missing arguments: expected " + names};
  }
  if (count == k) throw UsageError{"missing arguments: expected " + names};
  const FileJob job = command.prepare(parsed, params);

  if (!outDir) {
    Session session(&component);
    job(session, parsed, *parsed.positional[0], *parsed.positional[1]);
    return 0;
  }

  // A batch: every input into the folder, named after it.
  const long jobs = parsed.Value("jobs") ? ParseInt(parsed.Value("jobs")->text, "--jobs", 1, 1024)
                                         : std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
  const Output sample = OutputOptions(parsed, *parsed.positional[0]);  // checks --format and --quality
  const char* extension = parsed.Has("format") ? sample.Extension() : nullptr;
  std::vector<const Arg*> inputs(parsed.positional.begin(), parsed.positional.end() - static_cast<std::ptrdiff_t>(k));
  std::vector<Arg> outputs;
  std::set<std::string> taken;
  for (const Arg* in : inputs) {
    PathOf(*in, "IN");
    outputs.push_back(OutputFor(*in, outDir->text, extension));
    // Inputs a/x.png and b/x.png collide here, before anything is written.
    if (!taken.insert(outputs.back().text).second) {
      throw UsageError{"two inputs would both be written to '" + outputs.back().text + "'"};
    }
  }
  PathOf(*outDir, "--out-dir");
  if (!IsDirectory(outDir->wide) && !MakeFolder(outDir->wide)) {
    WString inside = outDir->wide;
    inside.push_back(static_cast<WCHAR>('/'));
    inside.push_back(static_cast<WCHAR>('x'));
    std::string why = WriteProblem(inside, 0);
    throw Failure{"cannot make the folder '" + outDir->text + "'" + (why.empty() ? "" : ": " + why)};
  }
  std::string error;
  if (!component.utility() && !component.Open(&error)) throw Failure{error};

  Progress progress(inputs.size(), StandardErrorIsTerminal() && !parsed.Has("quiet"));
  std::atomic<std::size_t> next{0};
  std::atomic<int> failed{0};
  // Cleared before the handler is installed, so an interrupt arriving right after that is not
  // lost.
  g_interrupted.store(false);
  OnInterrupt(Interrupted);
  const auto work = [&]() {
    Session session(&component);
    for (;;) {
      if (g_interrupted.load()) return;
      // Each index goes to one worker. Workers that find no input left still raise the counter,
      // hence the min when counting the rest.
      const std::size_t i = next.fetch_add(1);
      if (i >= inputs.size()) return;
      std::string why;
      try {
        // An exception leaving a thread would end the process, so it becomes a message and the
        // worker goes on.
        job(session, parsed, *inputs[i], outputs[i]);
      } catch (const Failure& failure) {
        why = failure.message;
      } catch (const UsageError& usage) {
        why = usage.message;
      } catch (const std::exception& e) {
        why = e.what();
      }
      if (!why.empty()) {
        failed.fetch_add(1);
        progress.Say("imageutil " + std::string(command.name) + ": " + why + "\n");
      }
      progress.Done();
    }
  };
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), inputs.size());
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works too.
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  progress.Finish();
  // An interrupt after the last input was taken leaves the normal result.
  if (g_interrupted.load() && next.load() < inputs.size()) {
    const std::size_t left = inputs.size() - std::min(next.load(), inputs.size());
    WriteErr("imageutil " + std::string(command.name) + ": interrupted; " + std::to_string(left) +
             " files not started\n");
    return kInterruptedStatus;
  }
  return failed.load() ? 1 : 0;
}

}  // namespace imageutil
