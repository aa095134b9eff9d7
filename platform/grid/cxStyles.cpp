/*
 * Allocates each style separately, so pointers handed out stay valid when the vector grows.
 */
#include "platform/grid/cxStyles.h"

TcxStyleRepository::TcxStyleRepository(QObject* owner) : QObject(owner) {}

TcxStyleRepository::~TcxStyleRepository() = default;

TcxStyle* TcxStyleRepository::CreateItem()
{
    styles_.push_back(std::make_unique<TcxStyle>());
    return styles_.back().get();
}
