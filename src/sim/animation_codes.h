#pragma once
// Request codes an action turns into (the selection table maps them to a
// relative animation index by stance and kind); codes below 197 name the
// relative index itself.

enum animation_request : int
{
    SLOW_TO_NEU = 3,
    CROUCH_GRENADE = 8,
    FAUST_CROUCH_FIRE = 121,
    BAIL_OUT = 197,
    IMMOBILE = 198,
    SURRENDER = 199,
    GENERIC_REST_AIM = 200,
    AIM_TO_NEU_TRANS = 201,
    GENERIC_AIM = 202,
    GENERIC_FIRE = 203,
    WOUND = 204,
    COWERING = 205,
    INSERT_ACTION = 206,
    UNIT_TURNING = 207,
    RANDOM_REST = 208,
    HAND_2_HAND = 209,
    STANCE_TRANS = 210,
    DEATH = 211,
};
