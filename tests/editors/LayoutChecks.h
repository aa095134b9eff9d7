#pragma once
// Relations between the controls of a laid-out dialog, in the window's coordinates: what a test
// of a layout checks instead of pixels.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

inline QRect InWindow(const QWidget& w)
{
    return QRect(w.mapTo(w.window(), QPoint(0, 0)), w.size());
}

// `lower` starts below the bottom edge of `upper`.
inline bool Below(const QWidget& lower, const QWidget& upper)
{
    return InWindow(lower).top() > InWindow(upper).bottom();
}

// `left` ends before `right` begins, on overlapping rows.
inline bool LeftOf(const QWidget& left, const QWidget& right)
{
    const QRect a = InWindow(left), b = InWindow(right);
    return a.right() < b.left() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// `label` names `field` as its buddy and stands above it, starting in the same column.
inline ::testing::AssertionResult LabelAbove(const QLabel& label, const QWidget& field)
{
    if (label.buddy() != &field) return ::testing::AssertionFailure() << label.text().toStdString() << ": other buddy";
    if (!Below(field, label)) return ::testing::AssertionFailure() << label.text().toStdString() << ": not above";
    if (InWindow(label).left() != InWindow(field).left())
        return ::testing::AssertionFailure() << label.text().toStdString() << ": not in the field's column";
    return ::testing::AssertionSuccess();
}

// `label` names `field` as its buddy and stands left of it on its row.
inline ::testing::AssertionResult LabelLeftOf(const QLabel& label, const QWidget& field)
{
    if (label.buddy() != &field) return ::testing::AssertionFailure() << label.text().toStdString() << ": other buddy";
    if (!LeftOf(label, field)) return ::testing::AssertionFailure() << label.text().toStdString() << ": not left of it";
    return ::testing::AssertionSuccess();
}

// Every visible label, button and edit under `root` lies inside the window and has at least the
// room its text needs.
inline ::testing::AssertionResult NothingClipped(const QWidget& root)
{
    const QRect window = root.window()->rect();
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root.window())) continue;
        // the inner parts of an edit or a spin box are its own business
        const QWidget* parent = w->parentWidget();
        if (parent && (qobject_cast<const QLineEdit*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent))) continue;
        const bool texty = qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
                           qobject_cast<const QLineEdit*>(w);
        if (!texty) continue;
        const QString name = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
        QString text;
        if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
        if (!window.contains(InWindow(*w)))
            return ::testing::AssertionFailure() << name.toStdString() << " '" << text.toStdString() << "' outside the window";
        const QSize need = w->minimumSizeHint();
        if (w->width() < need.width() || w->height() < need.height())
            return ::testing::AssertionFailure() << name.toStdString() << " '" << text.toStdString() << "' clipped: "
                                                 << w->width() << "x" << w->height() << " < " << need.width() << "x"
                                                 << need.height();
    }
    return ::testing::AssertionSuccess();
}
