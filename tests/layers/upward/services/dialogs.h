#pragma once

#include "runtime/guard.h"
