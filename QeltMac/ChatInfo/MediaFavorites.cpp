#include "ChatInfo/MediaFavorites.h"
