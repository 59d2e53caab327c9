// Shared test fixtures live here.
namespace support { int anchor = 0; }
