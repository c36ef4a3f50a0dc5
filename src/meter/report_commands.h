// report_commands.h - the page commands of the fight report text (report_text.h), made from a
// snapshot computed for the call.
//
//   meter_copy_report       {}  null: the text put on the clipboard, then a report image of the
//                               same snapshot saved (its outcome only goes to the debug log);
//                               "clipboard: " and the reason when the clipboard refused it (no
//                               image then)
//   meter_chat_report_text  {}  the text, for the quick-chat box
// Both answer "meter engine not ready" without an engine and "no combat data" without a
// snapshot.
#pragma once

#include "web_host/command_args.h"

namespace qnvx::meter {

web_host::Reply meter_copy_report_command(const web_host::CommandArgs& args,
                                          platform::AppShell& shell);
web_host::Reply meter_chat_report_text_command(const web_host::CommandArgs& args,
                                               platform::AppShell& shell);

} // namespace qnvx::meter
