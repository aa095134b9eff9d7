#pragma once
// The IPv4 address edit: four octet fields, each 0..255, shown with dots between them.
#include <QFrame>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

class QLineEdit;

class TIPAddressEdit : public QFrame {
    Q_OBJECT
public:
    explicit TIPAddressEdit(QWidget* parent = nullptr);

    // The dotted address; an empty octet counts as 0.
    QString Text() const;
    // Takes a dotted address of four decimal octets 0..255; anything else is refused (false) and
    // the fields stay as they were.
    bool SetText(const QString& text);

    // The four octets of a dotted address, or nothing when the text is not one.
    static std::optional<std::array<int, 4>> ParseAddress(QStringView text);

    QLineEdit* Octet(int index) const { return octets_[index]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Focus(int index, bool atEnd);

    std::array<QLineEdit*, 4> octets_{};
};
