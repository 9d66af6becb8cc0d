#pragma once
// The constants of a world that a server and its clients must share, listed once. Each row is
//
//   X(name on the wire, the world's own name, a match's value, least, most, what it is)
//
// in the order the Welcome carries them. The protocol declares its fields and reads and writes them
// from this list (net/Protocol.h); the server fills them from its world and the client sets its
// world from them, both by the world's own names in the second column, so a constant added here
// reaches all four. A least of kPositive means "more than zero"; kNoMost, no bound but a finite number.
#define ZOZI_WORLD_CONSTANTS(X)                                                                           \
    X(world_centre, grd, 21600, kPositive, 1e6, "centre coordinate: the world is the disc around (c, c)") \
    X(world_radius, grd98, 21168, kPositive, kNoMost, "radius of the world's disc, its border")           \
    X(sector_size, sector_size, 450, kPositive, kNoMost, "side of a food sector")                         \
    X(body_point_spacing, msl, 42, kPositive, kNoMost, "distance between a body's points")                \
    X(full_turn_speed, spangdv, 4.8, 0, kNoMost, "speed from which a snake turns at its full rate")       \
    X(base_speed, nsp1, 5.39, 0, kNoMost, "speed of a snake that does not boost, before its size")        \
    X(speed_per_scale, nsp2, 0.4, 0, kNoMost, "speed a snake gains per unit of its scale")                \
    X(boost_speed, nsp3, 14, 0, kNoMost, "speed of a boosting snake")                                     \
    X(turn_rate, mamu, 0.033, 0, kNoMost, "most a snake turns in a frame unit, in radians")               \
    X(body_tightening, cst, 0.43, 0, kNoMost, "how hard a body's points pull towards the head's side")    \
    X(growth_table_size, mscps, 411, 0, kNoMost, "length at which a snake nearly stops growing")
