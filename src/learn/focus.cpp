// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/focus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

#include "text/random_text.h"

namespace {

// Weights are kept to a thousandth, as whole numbers.
constexpr double kWeightScale = 1000;

bool IsNamed(const std::string& focus) {
  return focus != "newest" && focus != "weak";
}

// Errors and characters of one character, weighed.
struct Evidence {
  double errors = 0;
  double sent = 0;
};
using EvidenceMap = std::map<std::string, Evidence>;

// The last kFocusSessions sessions of kind in history (oldest first).
std::vector<const HistoryEntry*> LastOfKind(const std::vector<HistoryEntry>& history, PracticeKind kind) {
  std::vector<const HistoryEntry*> last;
  for (auto at = history.rbegin(); at != history.rend() && last.size() < kFocusSessions; ++at) {
    if (at->Kind() == kind) last.insert(last.begin(), &*at);
  }
  return last;
}

// The median of the characters' median reaction times in a drill; 0 when
// it keeps none.
double DrillMedianMs(const HistoryEntry& drill) {
  std::vector<uint32_t> medians;
  for (const auto& [name, counts] : drill.characters) {
    if (counts.medianMs) medians.push_back(*counts.medianMs);
  }
  if (medians.empty()) return 0;
  std::sort(medians.begin(), medians.end());
  return medians[medians.size() / 2];
}

// A drill's wrong answers, and its slow right ones at half, per character.
EvidenceMap DrillEvidence(const std::vector<const HistoryEntry*>& drills) {
  EvidenceMap evidence;
  for (const HistoryEntry* drill : drills) {
    const double median = DrillMedianMs(*drill);
    for (const auto& [name, counts] : drill->characters) {
      const bool slow = median > 0 && counts.medianMs && *counts.medianMs > kSlowDrillFactor * median;
      evidence[name].sent += counts.sent;
      evidence[name].errors += (counts.sent - counts.right) + (slow ? 0.5 * counts.right : 0.0);
    }
  }
  return evidence;
}

EvidenceMap CopyEvidence(const std::vector<const HistoryEntry*>& copies) {
  EvidenceMap evidence;
  for (const HistoryEntry* copy : copies) {
    for (const auto& [name, counts] : copy->characters) {
      evidence[name].sent += counts.sent;
      evidence[name].errors += counts.sent - counts.right;
    }
  }
  return evidence;
}

double TotalSent(const EvidenceMap& evidence) {
  double total = 0;
  for (const auto& [name, counted] : evidence) total += counted.sent;
  return total;
}

// The copies' evidence and the drills', the drills' scaled to at most
// kDrillShare of the copies'.
EvidenceMap WeighedEvidence(const std::vector<HistoryEntry>& history) {
  EvidenceMap evidence = CopyEvidence(LastOfKind(history, PracticeKind::kCopy));
  const EvidenceMap drills = DrillEvidence(LastOfKind(history, PracticeKind::kDrill));
  const double copied = TotalSent(evidence);
  const double answered = TotalSent(drills);
  const double scale = copied == 0 || answered == 0 ? 1.0 : std::min(1.0, kDrillShare * copied / answered);
  for (const auto& [name, counted] : drills) {
    evidence[name].sent += scale * counted.sent;
    evidence[name].errors += scale * counted.errors;
  }
  return evidence;
}

// Each character's error rate; nullopt where unseen.
std::vector<std::optional<double>> ErrorRates(std::string_view characters,
                                              const std::vector<HistoryEntry>& history) {
  const EvidenceMap evidence = WeighedEvidence(history);
  std::vector<std::optional<double>> rates;
  for (const char ch : characters) {
    const auto found = evidence.find(std::string(1, ch));
    if (found == evidence.end() || found->second.sent <= 0) {
      rates.emplace_back();
    } else {
      rates.emplace_back(std::clamp(found->second.errors / found->second.sent, 0.0, 1.0));
    }
  }
  return rates;
}

std::vector<double> WeakWeights(std::string_view characters, const std::vector<HistoryEntry>& history) {
  const std::vector<std::optional<double>> rates = ErrorRates(characters, history);
  double weakest = 0;
  bool anySeen = false;
  for (const std::optional<double>& rate : rates) {
    if (rate) weakest = std::max(weakest, *rate);
    anySeen = anySeen || rate.has_value();
  }
  std::vector<double> weights;
  for (const std::optional<double>& rate : rates) {
    weights.push_back(anySeen ? std::max(rate.value_or(weakest), kFocusFloor) : 1.0);
  }
  return weights;
}

}  // namespace

std::vector<uint32_t> FocusWeights(std::string_view characters, const std::string& focus,
                                   const std::vector<HistoryEntry>& history) {
  std::vector<double> weights(characters.size(), 1.0);
  if (focus == "newest" && !weights.empty()) weights.back() = 2;
  if (focus == "weak") weights = WeakWeights(characters, history);
  if (IsNamed(focus)) {
    std::string named = focus;
    for (char& ch : named) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (size_t i = 0; i < characters.size(); ++i) {
      if (named.find(characters[i]) != std::string::npos) weights[i] = 2;
    }
  }
  std::vector<uint32_t> whole;
  for (const double weight : weights)
    whole.push_back(std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(weight * kWeightScale))));
  return whole;
}

char DrawWeighted(std::string_view characters, const std::vector<uint32_t>& weights) {
  uint32_t total = 0;
  for (const uint32_t weight : weights) total += weight;
  auto slot = static_cast<uint32_t>(CRandomText::Draw(static_cast<int>(total)));
  for (size_t i = 0; i < characters.size(); ++i) {
    if (slot < weights[i]) return characters[i];
    slot -= weights[i];
  }
  return characters.back();
}

std::string FocusError(std::string_view characters, const std::string& focus, const std::string& lessonName) {
  if (!IsNamed(focus)) return {};
  for (const char ch : focus) {
    const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (characters.find(upper) == std::string_view::npos) {
      return "--focus names '" + std::string(1, ch) + "', which " + lessonName + " does not hold (it holds " +
             std::string(characters) + ")";
    }
  }
  return {};
}
