#include "services/dialogs.h"

#include <sqlite3.h>
