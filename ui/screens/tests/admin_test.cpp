#include "screens_fixture.h"
