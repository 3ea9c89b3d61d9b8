#pragma once

#include "core/ocr_items_service.h"
