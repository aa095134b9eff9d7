#pragma once
// The program's message boxes behind the message door: modal Qt message boxes captioned with the
// application's title, with the class library's buttons and Russian button texts.
#include <memory>
#include <string>

#include "platform/ui/Messages.h"

std::unique_ptr<MessageSink> NewQtMessageSink();

// The text that the exception display shows for a message: the class library's display ends it
// with a full stop unless it already ends with one.
std::string DisplayedExceptionText(const std::string& message);
