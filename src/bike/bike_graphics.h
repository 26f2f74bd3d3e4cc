// The file-name prefix of a bike model's paint choices.
#pragma once
#include <string>

struct BikeInfo;

// The default paint's file name without "@" and ".png", plus "-": "@kx125.png" -> "kx125-"
// (the rs50kx shares it). The paint lists and the bike drawing look choices up by it.
std::string bike_graphics_prefix(const BikeInfo &info);
