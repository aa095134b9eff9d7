/*
 * Stacks a body above a left-aligned row of fixed-size buttons.
 */
#include "platform/ui/cxButtonBar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

void LayOutAboveButtonBar(QWidget* form, QWidget* body, std::initializer_list<QPushButton*> buttons, int margin,
                          QSize buttonSize)
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(margin, margin, margin, margin);
    // a nested layout would take the outer one's spacing, which is none
    bar->setSpacing(margin);
    for (QPushButton* b : buttons) {
        b->setFixedSize(buttonSize);
        bar->addWidget(b);
    }
    bar->addStretch();
    // The form must not have a layout yet, as Qt does not replace an existing one.
    auto* whole = new QVBoxLayout(form);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    // Stretch 1 gives spare height to the body, not the bar.
    whole->addWidget(body, 1);
    whole->addLayout(bar);
}
