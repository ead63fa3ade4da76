#include "tests/mtp_phone/mtp_responder.h"

#include <gtest/gtest.h>
