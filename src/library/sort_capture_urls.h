#pragma once

#include "core/sort_capture_urls.h"
