// The procedure of the main window's class.
#pragma once

#include "platform/platform.h"

// Escape and every close request post the quit message with code 0; other keys are swallowed;
// creation and destruction are answered 0; everything else goes to the default procedure.
MessageResult windowProc(WindowHandle window, std::uint32_t message, MessageParam wParam,
                         MessageParam lParam);
