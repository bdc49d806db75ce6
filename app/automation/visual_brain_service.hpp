// The per-project store of visual memory: where each memory file lies, recording and loading
// assertion and list memories, deciding on the device whether a remembered tap, assertion or
// list still fits the screen (perceptual hash, colour hash, and the remembered label read
// again), marking memories validated and forgetting them. No cache: every call goes to the
// files. Writes go through the project file manager (sibling lock, atomic replace); reads take
// no lock and see the old file or the new one.
//
// Engine strand only, like the engine context that owns it. No operation reports an error:
// a missing base folder, file, hash or text is "nothing", and a failed write is dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/automation/visual_memory_records.hpp"
#include "base/geometry.hpp"

namespace quarnel::base {
class Clock;
}
namespace quarnel::projects {
class ProjectFileManager;
}
namespace quarnel::vision {
struct Image;
struct OCRResult;
class TextRecognizer;
}  // namespace quarnel::vision

namespace quarnel::automation {

// The operations the engine's callers use; VisualBrainService is the one implementation.
class VisualBrainProtocol {
 public:
  virtual ~VisualBrainProtocol() = default;
  virtual std::optional<base::NormalizedPoint> matchAction(const BrainMemorizedAction& memory,
                                                           const vision::Image& screenshot) = 0;
  virtual std::optional<base::NormalizedRect> matchScrollBounds(const BrainMemorizedScrollBounds& memory,
                                                                const vision::Image& screenshot) = 0;
  virtual std::optional<BrainMemorizedScrollBounds> loadScrollBounds(const std::string& key, double width,
                                                                     double height) const = 0;
  virtual void markActionValidated(const std::string& key, double width, double height) = 0;
  virtual void markScrollBoundsValidated(const std::string& key, double width, double height) = 0;
  virtual void forgetAction(const std::string& key, double width, double height) = 0;
  virtual void forgetScrollBounds(const std::string& key, double width, double height) = 0;
};

class VisualBrainService final : public VisualBrainProtocol {
 public:
  static constexpr std::string_view brainDirName = "visual_brain";
  static constexpr std::string_view actionsDirName = "actions";
  static constexpr std::string_view assertsDirName = "asserts";
  static constexpr std::string_view scrollListsDirName = "scroll_lists";

  // `recognizer` reads the remembered label of a tap again (a small region at a time).
  VisualBrainService(const projects::ProjectFileManager& fileManager, base::Clock& clock,
                     std::shared_ptr<vision::TextRecognizer> recognizer);
  ~VisualBrainService() override;
  VisualBrainService(const VisualBrainService&) = delete;
  VisualBrainService& operator=(const VisualBrainService&) = delete;

  // How work that ends on another thread (a background re-check's verdict) reaches the store:
  // the task is handed to the owner's strand and runs there, where the store may be touched.
  // False when the owner takes no more work (it is going away): the task was not taken.
  using Task = std::function<void(VisualBrainService&)>;
  using StrandPost = std::function<bool(Task)>;
  // Set once by the owner, before any work is handed over; empty: no owner takes work.
  void setStrandPost(StrandPost post) { strandPost_ = std::move(post); }
  const StrandPost& strandPost() const { return strandPost_; }

  // The project folder; empty until set, and then every operation is a no-op.
  const std::optional<std::filesystem::path>& memoryBaseURL() const { return memoryBaseURL_; }
  // True when the folder changed.
  bool setMemoryBaseURL(std::optional<std::filesystem::path> folder);

  // --- Locations -------------------------------------------------------------------------
  std::optional<std::filesystem::path> memoryFileURL(std::string_view key, std::string_view bucket,
                                                     std::string_view kindFolder) const;
  std::optional<std::filesystem::path> actionFileURL(std::string_view key, std::string_view bucket) const;
  std::optional<std::filesystem::path> assertFileURL(std::string_view key, std::string_view bucket) const;
  std::optional<std::filesystem::path> scrollBoundsFileURL(std::string_view key, std::string_view bucket) const;

  // --- Records ---------------------------------------------------------------------------
  // Written whole over any earlier record of the key; hashes of the whole screenshot when one
  // is given and they can be computed.
  void recordAssert(const std::string& key, const std::string& description, bool outcome,
                    const vision::Image* screenshot, double width, double height);
  void recordScrollBounds(const std::string& key, const std::string& description, const std::string& until,
                          const base::NormalizedRect& listBounds, double width, double height,
                          const std::string& regionOfInterest, bool isFullPageScroll,
                          const std::optional<std::string>& searchType,
                          const std::optional<std::vector<std::string>>& searchTargets,
                          const vision::Image* screenshot);
  // The tap path writes its own action records; this is its one way to do it. True when the
  // record was written.
  bool recordAction(const std::string& key, const BrainMemorizedAction& record);
  std::optional<BrainMemorizedScrollBounds> loadScrollBounds(const std::string& key, double width,
                                                             double height) const override;
  // Reads of the tap recall and the visual check: any failure is no memory.
  std::optional<BrainMemorizedAction> loadAction(const std::string& key, double width, double height) const;
  std::optional<BrainMemorizedAssert> loadAssert(const std::string& key, double width, double height) const;

  // Set "validated" and "validatedAt" in an existing, readable record; never create one.
  void markActionValidated(const std::string& key, double width, double height) override;
  void markScrollBoundsValidated(const std::string& key, double width, double height) override;
  void forgetAction(const std::string& key, double width, double height) override;
  void forgetAssert(const std::string& key, double width, double height);
  void forgetScrollBounds(const std::string& key, double width, double height) override;

  // --- Matching --------------------------------------------------------------------------
  // The remembered point (kept inside the screen) when the region still hashes alike, its
  // colours agree and a remembered label still reads there.
  std::optional<base::NormalizedPoint> matchAction(const BrainMemorizedAction& memory,
                                                   const vision::Image& screenshot) override;
  std::optional<base::NormalizedRect> matchScrollBounds(const BrainMemorizedScrollBounds& memory,
                                                        const vision::Image& screenshot) override;
  // The remembered outcome when the screen hashes alike and, with a required text, some
  // recognised line contains it (ignoring case).
  std::optional<bool> recallAssert(const BrainMemorizedAssert& memory, const vision::Image& screenshot,
                                   const std::optional<std::string>& requiredText,
                                   const std::vector<vision::OCRResult>& recognisedLines) const;
  // The lines recognised in the region, joined with one space; nothing when the region cannot
  // be cut out or recognition fails.
  std::optional<std::string> recognizeText(const vision::Image& screenshot, const base::NormalizedRect& region) const;
  // Case-insensitive, trimmed: equal, or either contains the other; an empty reading never
  // matches a stored label.
  static bool ocrTextMatches(std::string_view stored, std::string_view recognised);

  // --- Without an instance ----------------------------------------------------------------
  // The aspect ratio rounded to a multiple of 0.05, in hundredths: "ar045"; "ar000" for a
  // size that is not positive.
  static std::string aspectBucket(double width, double height);
  // SHA-256 of the action type's raw value, "_" and the description.
  static std::string actionMemoryKey(BrainActionType type, std::string_view description);
  static bool hasStoredActions(const std::filesystem::path& projectFolder);
  // Every file of the key in the kind folder: one lying directly in it, then one per bucket.
  static std::vector<std::filesystem::path> memoryFiles(std::string_view key, std::string_view kindFolder,
                                                        const std::filesystem::path& projectFolder);
  // True when at least one file was removed.
  static bool clearActionMemory(BrainActionType type, std::string_view prompt, const std::filesystem::path& projectFolder);
  static bool clearAssertMemory(std::string_view prompt, const std::filesystem::path& projectFolder);

  // At most this many of the 64 bits may differ for two screens to count as the same.
  static constexpr int kMaxDifferingHashBits = 6;

 private:
  bool save(const std::filesystem::path& file, const nlohmann::json& record) const;
  void deleteMemoryFile(const std::optional<std::filesystem::path>& file) const;
  bool colorGatePasses(const std::optional<vision::PerceptualHashService::ColorHash>& remembered,
                       const vision::Image& screenshot, const std::optional<base::NormalizedRect>& region) const;

  const projects::ProjectFileManager& fileManager_;
  base::Clock& clock_;
  std::shared_ptr<vision::TextRecognizer> recognizer_;
  std::optional<std::filesystem::path> memoryBaseURL_;
  StrandPost strandPost_;
};

}  // namespace quarnel::automation
