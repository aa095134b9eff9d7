#pragma once
// Styles that grid cells are drawn with, kept in a repository that owns them.
#include <QColor>
#include <QObject>
#include <memory>
#include <vector>

// A style sets only what was assigned to it; an unassigned property keeps the normal look.
class TcxStyle {
public:
    bool HasColor() const { return color_.isValid(); }
    QColor Color() const { return color_; }
    void SetColor(QColor color) { color_ = color; }
    void ClearColor() { color_ = QColor(); }

private:
    QColor color_;
};

class TcxStyleRepository : public QObject {
    Q_OBJECT
public:
    explicit TcxStyleRepository(QObject* owner = nullptr);
    ~TcxStyleRepository() override;
    // A new style owned by the repository, valid for its lifetime.
    TcxStyle* CreateItem();
    int Count() const { return int(styles_.size()); }

private:
    std::vector<std::unique_ptr<TcxStyle>> styles_;
};
