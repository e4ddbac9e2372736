// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "export/export_job.h"

// The range a number option takes, and how its message words it:
// "--NAME takes UNIT from LOWEST to HIGHEST NOTE, not 'VALUE'" (kFrom),
// "--NAME takes UNIT, LOWEST to HIGHEST NOTE, ..." (kComma) or without the
// numbers (kUnshown).
struct NumberRange {
  enum class Style { kFrom, kComma, kUnshown };
  double lowest = 0;
  double highest = 0;
  bool whole = true;  // a whole number, else a decimal such as 0.5
  std::string_view unit;
  Style style = Style::kFrom;
  std::string_view note;  // after the range: ", below --speed"

  // "3 to 255", "0.1 to 600".
  std::string Text() const;
  // The message of a value out of it, for the option name, with note or
  // another in its place ("below the speed 20").
  std::string Error(std::string_view name, const std::string& value) const;
  std::string Error(std::string_view name, const std::string& value, std::string_view otherNote) const;
  // The value when it is a number within the range.
  std::optional<uint32_t> Whole(const std::string& value) const;
  std::optional<double> Decimal(const std::string& value) const;
};

// One option of an export: its name and value as the command line and a
// course file give it, its texts for --help and the manual page, and the
// field of the job it sets. In both texts "{range}" stands for range.Text()
// and "{range2}" for range2's, so that each range is written once.
struct ExportOption {
  using WholeField = std::optional<uint32_t>& (*)(ExportJob&);
  using CountField = uint32_t& (*)(ExportJob&);
  using DecimalField = std::optional<double>& (*)(ExportJob&);
  using PlainDecimalField = double& (*)(ExportJob&);
  using SwitchField = bool& (*)(ExportJob&);
  // An option read its own way: sets the job, returns why value is wrong or "".
  using Special = std::string (*)(ExportJob&, const std::string& value);
  using Binder = std::variant<WholeField, CountField, DecimalField, PlainDecimalField, SwitchField, Special>;

  std::string_view name;       // the long name, without "--"
  std::string_view valueName;  // "N"; empty for a switch
  bool valueOptional = false;  // then only taken after "=", as getopt_long does
  std::optional<NumberRange> range;
  std::optional<NumberRange> range2;
  std::string_view help;    // one paragraph; --help wraps it
  std::string_view manual;  // roff, after the option's heading
  Binder bind;

  bool TakesValue() const { return !valueName.empty(); }
};

// Every option of an export, in the order of --help.
std::span<const ExportOption> ExportOptions();
const ExportOption* FindExportOption(std::string_view name);

// Sets option in job from value (empty for a switch or an optional value
// left out). Returns why the value is wrong, worded as the command line says
// it ("--tone takes hertz from 1 to 22050 ..."), or "".
std::string ApplyExportOption(ExportJob& job, const ExportOption& option, const std::string& value);

// text with "{range}" and "{range2}" put in from the ranges; in the ranges,
// spaces are no-break markers ('\x01') unless keepSpaces.
std::string WithRanges(std::string_view text, const std::optional<NumberRange>& range,
                       const std::optional<NumberRange>& range2, bool keepSpaces = true);

// The limits that other checks word again.
inline constexpr NumberRange kFarnsworthRange{
    3, 254, true, "units per second", NumberRange::Style::kFrom, ", below --speed"};
inline constexpr NumberRange kFarnsworthWpmRange{
    kMinFarnsworthWpm, kMaxWpm - 1, true, "words per minute", NumberRange::Style::kFrom, ", below --wpm"};
inline constexpr NumberRange kRampToRange{4, 255, true, "units per second", NumberRange::Style::kFrom, ""};
