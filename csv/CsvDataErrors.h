#pragma once
// Exception classes of the CSV data set.
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

class ECsvDataSetError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// A duplicate key refused on post.
class ECsvKeyError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Field text that is not a number.
class ECsvConvertError : public EConvertError {
public:
    using EConvertError::EConvertError;
};
