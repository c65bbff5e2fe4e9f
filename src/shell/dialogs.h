#pragma once
// Native file dialogs: GTK's file chooser, parented to the main window.

#include <memory>

#include "files/dialogs.h"

namespace vl::shell {

std::shared_ptr<files::Dialogs> native_dialogs();

}  // namespace vl::shell
