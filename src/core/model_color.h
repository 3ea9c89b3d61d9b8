#pragma once

// The annotation colours are the canvas's own.
#include "platform/annotations/model_color.h"
