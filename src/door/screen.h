// The conversation with the caller: header, list, prompt, confirmation.
#pragma once

namespace nextlogon {

void ShowHeader();
void ShowMenuList();
void AskSelection();
void ShowConfirmation();

}  // namespace nextlogon
