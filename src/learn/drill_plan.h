// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The order of a recognition drill and what came of it. A drill plays a
// number of new characters, drawn by weight (learn/focus.h); one answered
// wrongly comes back after kWrongComesBackAfter others, one answered right
// but slowly (more than kSlowFactor times the median of the right answers so
// far, once there are kSlowAfterAnswers of them) after kSlowComesBackAfter.
// A character that comes back and is missed again comes back again, up to
// kMostComesBack times for one draw; then it is left to later draws. What
// comes back is not one of the new characters: the drill ends once all of
// them were played and nothing is still to come back (at the end, with no
// new character left to wait for, each comes back at once).
inline constexpr uint32_t kWrongComesBackAfter = 2;
inline constexpr uint32_t kSlowComesBackAfter = 4;
inline constexpr uint32_t kMostComesBack = 3;
inline constexpr double kSlowFactor = 1.5;
inline constexpr size_t kSlowAfterAnswers = 4;

// Whether answered is the key of sent: a small letter answers its capital.
bool IsRightAnswer(char sent, char answered);

class DrillPlan {
 public:
  struct Tally {
    uint32_t tries = 0;
    uint32_t right = 0;
    std::vector<double> reactionMs;  // of every answer, right or wrong
    double MedianMs() const;         // 0 with no answer
  };
  // One character to play: a new one (comeBack 0), or its nth return.
  struct Turn {
    char character = 0;
    uint32_t comeBack = 0;
  };

  DrillPlan(std::string characters, std::vector<uint32_t> weights, uint32_t newCharacters);

  // The next character to play: one that is due again, else a new draw while
  // there are new characters left, else the one to come back soonest;
  // nullopt when the drill is over.
  std::optional<Turn> Next();
  // The learner answered turn with answered after reactionMs, measured from
  // the end of the character's last mark.
  void Record(const Turn& turn, char answered, double reactionMs);

  const std::map<char, Tally>& Tallies() const { return m_tallies; }

 private:
  struct Due {
    Turn turn;
    uint32_t after;  // characters still to come before it
  };
  double MedianOfRightAnswers() const;
  // Takes the due turn at, and brings every other one a character closer.
  Turn TakeDue(std::vector<Due>::iterator at);

  std::string m_characters;
  std::vector<uint32_t> m_weights;
  uint32_t m_newLeft;
  std::vector<Due> m_due;
  std::map<char, Tally> m_tallies;
  std::vector<double> m_rightReactions;
};
