#include "tests/mtp_phone/container.h"

#include <gtest/gtest.h>
