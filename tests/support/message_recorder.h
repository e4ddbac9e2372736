// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/ui/message_box.h"

// Routes every message box to a list for as long as it lives.
class MessageRecorder {
 public:
  struct Message {
    std::string caption;
    std::string text;
  };

  MessageRecorder() {
    // The callback captures this, so the recorder has to outlive each message box shown through
    // it.
    SetMessageBoxPresenter([this](const std::string& caption, const std::string& text) {
      m_messages.push_back({caption, text});
    });
  }
  // The empty function replaces the callback before m_messages is destroyed, so a later message
  // box cannot write into it.
  ~MessageRecorder() { SetMessageBoxPresenter({}); }
  // A copy's destructor would take the presenter out while this recorder still needs it.
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  const std::vector<Message>& Messages() const { return m_messages; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& message : m_messages) texts.push_back(message.text);
    return texts;
  }

 private:
  std::vector<Message> m_messages;
};
