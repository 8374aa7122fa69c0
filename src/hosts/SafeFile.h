#pragma once

#include "io/FileReading.h"
#include "io/FileStamp.h"
#include "io/SafeFileWriter.h"
