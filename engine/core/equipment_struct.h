#pragma once

#include <cstdint>

// The user's exercise-machine settings, handed to the equipment library at the start
// of a ride.
struct _EquipmentStruct {
    int32_t TacxScale = 0;  // percent, 80..120
    int32_t TacxSerial = 0;
    int32_t EquipID = 0;  // index in the equipment library's device list of the sport
    int32_t ComPort = 0;
    int32_t TrainerType = 0;
    int32_t DaumPerson = 0;
    bool Reverse = false;  // reverse the steering direction
    bool JoystickSteering = false;
    float WheelCir = 0;  // inches; stored as hundredths of an inch
    int32_t WheelCirMM = 0;
    float TurnMult = 0;  // stored as tenths
    int32_t DeadZone = 0;
    int32_t CrashAngle = 0;  // 0 or 1
    int32_t ExternalSteering = 0;
    int32_t ExternalHR = 0;
    bool Firstbeat = false;
    int32_t SteeringMaxLeft = 0;
    int32_t SteeringCenter = 0;
    int32_t SteeringMaxRight = 0;
    int32_t RawSteeringMaxLeft = 0;
    int32_t RawSteeringMaxRight = 0;
    int32_t RawSteeringCenter = 0;
    int32_t RawSteeringScale = 0;
    int32_t SpeedChannelID = 0;  // wireless sensor numbers
    int32_t HRChannelID = 0;
    int32_t CadenceChannelID = 0;
    int32_t SteeringChannelID = 0;
};
