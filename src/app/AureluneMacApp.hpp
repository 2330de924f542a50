#pragma once
namespace aurelune { struct AureluneMacApp { static int run(int, char**); }; }
