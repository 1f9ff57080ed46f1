#include "Rss.h"
