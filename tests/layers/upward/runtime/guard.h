#pragma once

#include "core/value.h"
