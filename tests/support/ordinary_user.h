// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

// The user that file-permission tests run as when the tests themselves run as
// root (as they do in CI), where every permission check would pass.
inline constexpr uid_t kOrdinaryUser = 65534;   // nobody
inline constexpr gid_t kOrdinaryGroup = 65534;  // nogroup

// Runs body as an ordinary user and returns what it returned: in a child
// process that dropped root when the tests run as root, in this process
// otherwise. Files the child must own are handed over with GiveToOrdinaryUser
// first. Returns false when root could not be dropped.
inline bool RunAsOrdinaryUser(const std::function<bool()>& body) {
  if (::geteuid() != 0) return body();
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryGroup) != 0 || ::setuid(kOrdinaryUser) != 0) {
      ::_exit(3);
    }
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes path belong to the user RunAsOrdinaryUser runs as (only possible, and
// only needed, as root).
inline void GiveToOrdinaryUser(const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  [[maybe_unused]] int ignored = ::lchown(path.c_str(), kOrdinaryUser, kOrdinaryGroup);
}
