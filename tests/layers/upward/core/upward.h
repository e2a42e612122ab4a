#pragma once

#include "core/value.h"
#include "services/dialogs.h"
