#pragma once
// A push button of the dialogs; it may carry a modal result like the form library's button.
#include "platform/ui/Forms.h"

class TcxButton : public TButton {
    Q_OBJECT
public:
    explicit TcxButton(const QString& caption, QWidget* parent = nullptr);
};
