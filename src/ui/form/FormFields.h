// Which control of a settings window shows which of its form values: the
// one table that the Qt and the Win32 windows both fill their controls from
// and read them back by, so the two cannot tie a value to different
// controls. The order is the order of filling: a check box comes before the
// fields that its rule enables or empties. The connection window's proxy
// kind (a list index, not a text or a tick) is left to each window.
//
// Thread: any; the tables are constant.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ui/form/ConnectionForm.h"
#include "ui/form/SettingsForm.h"

namespace kestrava {

template <class Values>
struct FormField {
  std::string_view control;             // design name
  std::string Values::*text = nullptr;  // an edit field's text (1251), or
  bool Values::*checked = nullptr;      // a check box's tick
};

std::span<const FormField<SettingsFormValues>> SettingsFormFields();
std::span<const FormField<ConnectionFormValues>> ConnectionFormFields();

}  // namespace kestrava
