/*
 * Gives decoded data a common shape that C++ and QML can both read. A record starts with defaults,
 * is filled from outside, and is then passed on by value. Q_GADGET with Q_PROPERTY exposes its
 * fields to QML, and the metatype declarations let it travel in a QVariant; a field without a
 * property is visible to C++ only, so a new field that QML needs takes both a member and a
 * property line. Where zero could be a real reading, several fields start at -1 instead. Apart
 * from a few small computing methods the records hold no logic, so keeping related fields in step
 * is up to the code that fills them.
 */
#pragma once

// Value records and enumerations of the controller protocol: what decoded
// replies, settings records and device descriptions carry through the system.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <utility>

class ConfigParams;

// Controller fault codes; the text of each code is its name (Commands::faultToStr).
// The enumerations filled from board bytes have a fixed int type, so that a
// value this tool does not know is still a valid value of its type.
enum mc_fault_code : int {
    // Only this first value is written out; the rest count up from it. Since the numbers come from
    // the board, inserting or reordering an entry would give every later code the wrong name.
    FAULT_CODE_NONE = 0,
    FAULT_CODE_OVER_VOLTAGE,
    FAULT_CODE_UNDER_VOLTAGE,
    FAULT_CODE_DRV,
    FAULT_CODE_ABS_OVER_CURRENT,
    FAULT_CODE_OVER_TEMP_FET,
    FAULT_CODE_OVER_TEMP_MOTOR,
    FAULT_CODE_GATE_DRIVER_OVER_VOLTAGE,
    FAULT_CODE_GATE_DRIVER_UNDER_VOLTAGE,
    FAULT_CODE_MCU_UNDER_VOLTAGE,
    FAULT_CODE_BOOTING_FROM_WATCHDOG_RESET,
    FAULT_CODE_ENCODER_SPI,
    FAULT_CODE_ENCODER_SINCOS_BELOW_MIN_AMPLITUDE,
    FAULT_CODE_ENCODER_SINCOS_ABOVE_MAX_AMPLITUDE,
    FAULT_CODE_FLASH_CORRUPTION,
    FAULT_CODE_HIGH_OFFSET_CURRENT_SENSOR_1,
    FAULT_CODE_HIGH_OFFSET_CURRENT_SENSOR_2,
    FAULT_CODE_HIGH_OFFSET_CURRENT_SENSOR_3,
    FAULT_CODE_UNBALANCED_CURRENTS,
    FAULT_CODE_BRK,
    FAULT_CODE_RESOLVER_LOT,
    FAULT_CODE_RESOLVER_DOS,
    FAULT_CODE_RESOLVER_LOS,
    FAULT_CODE_FLASH_CORRUPTION_APP_CFG,
    FAULT_CODE_FLASH_CORRUPTION_MC_CFG,
    FAULT_CODE_ENCODER_NO_MAGNET,
    FAULT_CODE_ENCODER_MAGNET_TOO_STRONG,
    FAULT_CODE_PHASE_FILTER,
    FAULT_CODE_ENCODER_FAULT,
    FAULT_CODE_LV_OUTPUT_FAULT,
    FAULT_CODE_ENCODER_SLIP,
    FAULT_CODE_OVERSPEED,
    FAULT_CODE_UNDERSPEED,
    FAULT_CODE_ABS_OVERSPEED,
    // This entry has the value 34. A new code belongs after it, so that the numbers above stay as
    // they are.
    FAULT_CODE_THROTTLE_RANGE
};

// The kind of board that answers a firmware-version request.
enum HW_TYPE : int {
    // Zero is also the default of FW_RX_PARAMS::hwType, so this value alone does not prove that a
    // board has answered.
    HW_TYPE_KELB = 0,
    HW_TYPE_KELB_BMS,
    HW_TYPE_CUSTOM_MODULE
};

// What the controller reports as rotor position after setDetect.
enum disp_pos_mode : int {
    // Zero stands for no position output; the modes below are numbered upwards from it, so their
    // order is part of their meaning.
    DISP_POS_MODE_NONE = 0,
    DISP_POS_MODE_INDUCTANCE,
    DISP_POS_MODE_OBSERVER,
    DISP_POS_MODE_ENCODER,
    DISP_POS_MODE_PID_POS,
    DISP_POS_MODE_PID_POS_ERROR,
    DISP_POS_MODE_ENCODER_OBSERVER_ERROR,
    DISP_POS_MODE_HALL_OBSERVER_ERROR
};

// How samplePrint samples the motor signals.
enum debug_sampling_mode : int {
    // Counting starts at 1, so a zero-initialised variable holds none of the named modes.
    DEBUG_SAMPLING_NOW = 1,
    DEBUG_SAMPLING_START,
    DEBUG_SAMPLING_TRIGGER_START,
    DEBUG_SAMPLING_TRIGGER_FAULT,
    DEBUG_SAMPLING_TRIGGER_START_NOSEND,
    // Set explicitly: the entries above run from 1 to 5, and without the assignment this one would
    // become 6.
    DEBUG_SAMPLING_RESEND = 8
};

// Mode of the generic signal output; the values go to the controller unchanged.
enum gpd_output_mode : int {
    // Only the zero mode has a name here. Thanks to the fixed int type, other mode numbers can
    // still be carried in this type by a cast.
    GPD_OUTPUT_MODE_NONE = 0
};

// The enumerations are declared as metatypes before the records, because some records below use
// them as property types.
Q_DECLARE_METATYPE(mc_fault_code)
Q_DECLARE_METATYPE(HW_TYPE)
Q_DECLARE_METATYPE(disp_pos_mode)
Q_DECLARE_METATYPE(debug_sampling_mode)
Q_DECLARE_METATYPE(gpd_output_mode)

// Realtime values of one motor controller.
struct MC_VALUES
{
    // A gadget has properties but no signals, so QML is not told when a field changes. In return
    // the record stays an ordinary value that can be copied, which a QObject cannot.
    Q_GADGET
    Q_PROPERTY(double v_in MEMBER v_in)
    Q_PROPERTY(double temp_mos MEMBER temp_mos)
    Q_PROPERTY(double temp_mos_1 MEMBER temp_mos_1)
    Q_PROPERTY(double temp_mos_2 MEMBER temp_mos_2)
    Q_PROPERTY(double temp_mos_3 MEMBER temp_mos_3)
    Q_PROPERTY(double temp_motor MEMBER temp_motor)
    Q_PROPERTY(double current_motor MEMBER current_motor)
    Q_PROPERTY(double current_in MEMBER current_in)
    Q_PROPERTY(double id MEMBER id)
    Q_PROPERTY(double iq MEMBER iq)
    Q_PROPERTY(double rpm MEMBER rpm)
    Q_PROPERTY(double duty_now MEMBER duty_now)
    Q_PROPERTY(double amp_hours MEMBER amp_hours)
    Q_PROPERTY(double amp_hours_charged MEMBER amp_hours_charged)
    Q_PROPERTY(double watt_hours MEMBER watt_hours)
    Q_PROPERTY(double watt_hours_charged MEMBER watt_hours_charged)
    Q_PROPERTY(int tachometer MEMBER tachometer)
    Q_PROPERTY(int tachometer_abs MEMBER tachometer_abs)
    Q_PROPERTY(double position MEMBER position)
    Q_PROPERTY(mc_fault_code fault_code MEMBER fault_code)
    Q_PROPERTY(int kelb_id MEMBER kelb_id)
    Q_PROPERTY(QString fault_str MEMBER fault_str)
    Q_PROPERTY(double vd MEMBER vd)
    Q_PROPERTY(double vq MEMBER vq)
    Q_PROPERTY(bool has_timeout MEMBER has_timeout)
    Q_PROPERTY(bool kill_sw_active MEMBER kill_sw_active)
    Q_PROPERTY(double pas_cadence MEMBER pas_cadence)
    Q_PROPERTY(double pas_torque MEMBER pas_torque)
    Q_PROPERTY(double pas_rider_power MEMBER pas_rider_power)
    Q_PROPERTY(double pas_assist_power MEMBER pas_assist_power)
    Q_PROPERTY(double pas_output MEMBER pas_output)
    Q_PROPERTY(int pas_flags MEMBER pas_flags)
    Q_PROPERTY(bool bms_cold_known MEMBER bms_cold_known)
    Q_PROPERTY(double bms_temp_cell_min MEMBER bms_temp_cell_min)
    Q_PROPERTY(double bms_cold_regen_scale MEMBER bms_cold_regen_scale)

public:
    double v_in = 0;
    double temp_mos = 0;
    double temp_mos_1 = 0;
    double temp_mos_2 = 0;
    double temp_mos_3 = 0;
    double temp_motor = 0;
    double current_motor = 0;
    double current_in = 0;
    double id = 0;
    double iq = 0;
    double rpm = 0;
    double duty_now = 0;
    double amp_hours = 0;
    double amp_hours_charged = 0;
    double watt_hours = 0;
    double watt_hours_charged = 0;
    // Whole numbers here, while SETUP_VALUES holds its tachometer fields as double; copying from
    // there to here drops the fraction.
    int tachometer = 0;
    int tachometer_abs = 0;
    double position = 0;
    // The numeric code and fault_str are separate fields and neither is derived from the other.
    // Code that sets one has to set the other as well, or the display and the logic will disagree.
    mc_fault_code fault_code = FAULT_CODE_NONE;
    int kelb_id = 0;
    QString fault_str;
    double vd = 0;
    double vq = 0;
    bool has_timeout = false;
    bool kill_sw_active = false;
    double pas_cadence = 0;
    double pas_torque = 0;
    double pas_rider_power = 0;
    double pas_assist_power = 0;
    double pas_output = 0;
    int pas_flags = 0;
    // False in a fresh record. Check it before using the two fields below, whose defaults are
    // placeholders and not measurements.
    bool bms_cold_known = false;
    // Starts at a temperature no cell can have, so an unfilled record is not mistaken for a pack
    // at 0 degrees.
    double bms_temp_cell_min = -1000.0;
    // Starts at 1.0, the factor that changes nothing; a default of 0 would read as full
    // suppression.
    double bms_cold_regen_scale = 1.0;

    // Records of a stream are never told apart by value: any two compare equal.
    bool operator==(const MC_VALUES &) const { return true; }
};

// Values a controller reports for its whole setup (all controllers on its CAN bus).
struct SETUP_VALUES
{
    Q_GADGET
    Q_PROPERTY(double temp_mos MEMBER temp_mos)
    Q_PROPERTY(double temp_motor MEMBER temp_motor)
    Q_PROPERTY(double current_motor MEMBER current_motor)
    Q_PROPERTY(double current_in MEMBER current_in)
    Q_PROPERTY(double duty_now MEMBER duty_now)
    Q_PROPERTY(double rpm MEMBER rpm)
    Q_PROPERTY(double speed MEMBER speed)
    Q_PROPERTY(double v_in MEMBER v_in)
    Q_PROPERTY(double battery_level MEMBER battery_level)
    Q_PROPERTY(double amp_hours MEMBER amp_hours)
    Q_PROPERTY(double amp_hours_charged MEMBER amp_hours_charged)
    Q_PROPERTY(double watt_hours MEMBER watt_hours)
    Q_PROPERTY(double watt_hours_charged MEMBER watt_hours_charged)
    Q_PROPERTY(double tachometer MEMBER tachometer)
    Q_PROPERTY(double tachometer_abs MEMBER tachometer_abs)
    Q_PROPERTY(double position MEMBER position)
    Q_PROPERTY(mc_fault_code fault_code MEMBER fault_code)
    Q_PROPERTY(int kelb_id MEMBER kelb_id)
    Q_PROPERTY(int num_kelbs MEMBER num_kelbs)
    Q_PROPERTY(double battery_wh MEMBER battery_wh)
    Q_PROPERTY(QString fault_str MEMBER fault_str)
    Q_PROPERTY(uint odometer MEMBER odometer)
    Q_PROPERTY(uint uptime_ms MEMBER uptime_ms)

public:
    double temp_mos = 0;
    double temp_motor = 0;
    double current_motor = 0;
    double current_in = 0;
    double duty_now = 0;
    double rpm = 0;
    double speed = 0;
    double v_in = 0;
    double battery_level = 0;
    double amp_hours = 0;
    double amp_hours_charged = 0;
    double watt_hours = 0;
    double watt_hours_charged = 0;
    double tachometer = 0;
    double tachometer_abs = 0;
    double position = 0;
    mc_fault_code fault_code = FAULT_CODE_NONE;
    int kelb_id = 0;
    // Starts at 0, so code that divides a total by the number of controllers has to test it first.
    int num_kelbs = 0;
    double battery_wh = 0;
    QString fault_str;
    uint odometer = 0;
    // Unsigned 32-bit milliseconds reach 4,294,967,295, about 49.7 days. uptimeString() shows only
    // the part within the current day, so this field is the one to use for longer spans.
    uint uptime_ms = 0;

    // Up-time as "hh:mm:ss", wrapping at 24 hours.
    Q_INVOKABLE QString uptimeString() const;

    // As in MC_VALUES, the result does not depend on the contents. Do not use it to find out
    // whether a reading has changed; compare the fields of interest instead.
    bool operator==(const SETUP_VALUES &) const { return true; }
};

// Attitude and raw inertial values.
struct IMU_VALUES
{
    Q_GADGET
    Q_PROPERTY(double roll MEMBER roll)
    Q_PROPERTY(double pitch MEMBER pitch)
    Q_PROPERTY(double yaw MEMBER yaw)
    Q_PROPERTY(double accX MEMBER accX)
    Q_PROPERTY(double accY MEMBER accY)
    Q_PROPERTY(double accZ MEMBER accZ)
    Q_PROPERTY(double gyroX MEMBER gyroX)
    Q_PROPERTY(double gyroY MEMBER gyroY)
    Q_PROPERTY(double gyroZ MEMBER gyroZ)
    Q_PROPERTY(double magX MEMBER magX)
    Q_PROPERTY(double magY MEMBER magY)
    Q_PROPERTY(double magZ MEMBER magZ)
    Q_PROPERTY(double q0 MEMBER q0)
    Q_PROPERTY(double q1 MEMBER q1)
    Q_PROPERTY(double q2 MEMBER q2)
    Q_PROPERTY(double q3 MEMBER q3)
    Q_PROPERTY(int kelb_id MEMBER kelb_id)

public:
    double roll = 0;
    double pitch = 0;
    double yaw = 0;
    double accX = 0;
    double accY = 0;
    double accZ = 0;
    double gyroX = 0;
    double gyroY = 0;
    double gyroZ = 0;
    double magX = 0;
    double magY = 0;
    double magZ = 0;
    double q0 = 1.0;
    double q1 = 0;
    double q2 = 0;
    double q3 = 0;
    int kelb_id = 0;

    // Also true for any pair, so a search in a list of these records would match the first
    // element.
    bool operator==(const IMU_VALUES &) const { return true; }
};

// Ride statistics kept by the controller (SI units; count_time in seconds).
struct STAT_VALUES
{
    Q_GADGET
    Q_PROPERTY(double speed_avg MEMBER speed_avg)
    Q_PROPERTY(double speed_max MEMBER speed_max)
    Q_PROPERTY(double power_avg MEMBER power_avg)
    Q_PROPERTY(double power_max MEMBER power_max)
    Q_PROPERTY(double temp_motor_avg MEMBER temp_motor_avg)
    Q_PROPERTY(double temp_motor_max MEMBER temp_motor_max)
    Q_PROPERTY(double temp_mos_avg MEMBER temp_mos_avg)
    Q_PROPERTY(double temp_mos_max MEMBER temp_mos_max)
    Q_PROPERTY(double current_avg MEMBER current_avg)
    Q_PROPERTY(double current_max MEMBER current_max)
    Q_PROPERTY(double count_time MEMBER count_time)

public:
    double speed_avg = 0;
    double speed_max = 0;
    double power_avg = 0;
    double power_max = 0;
    double temp_motor_avg = 0;
    double temp_motor_max = 0;
    double temp_mos_avg = 0;
    double temp_mos_max = 0;
    double current_avg = 0;
    double current_max = 0;
    // The time span that the averages cover. The methods below turn averages into totals by
    // multiplying with it, so it has to come from the same reply as the averages; the maxima take
    // no part in that.
    double count_time = 0;

    // Average speed times counting time: 5 m/s over 600 s gives 3000 m.
    Q_INVOKABLE double distance() const;   // m
    // Watt-seconds divided by 3600: an average of 250 W over 1800 s gives 125 Wh.
    Q_INVOKABLE double energy() const;     // Wh
    // Ampere-seconds divided by 3600: an average of 10 A over 1800 s gives 5 Ah. The sign follows
    // current_avg.
    Q_INVOKABLE double ah() const;         // Ah
    // Energy in Wh divided by distance in km. The counting time appears in both and cancels out,
    // so the result depends on the ratio of average power to average speed: 500 W at 10 m/s gives
    // about 13.9 Wh/km for a ride of any length.
    Q_INVOKABLE double efficiency() const; // Wh/km

    // True for any two records; the statistics themselves are not compared.
    bool operator==(const STAT_VALUES &) const { return true; }
};

// Values of one battery-management board.
struct BMS_VALUES
{
    Q_GADGET
    Q_PROPERTY(double v_tot MEMBER v_tot)
    Q_PROPERTY(double v_charge MEMBER v_charge)
    Q_PROPERTY(double i_in MEMBER i_in)
    Q_PROPERTY(double i_in_ic MEMBER i_in_ic)
    Q_PROPERTY(double ah_cnt MEMBER ah_cnt)
    Q_PROPERTY(double wh_cnt MEMBER wh_cnt)
    Q_PROPERTY(QList<double> v_cells MEMBER v_cells)
    Q_PROPERTY(QList<double> temps MEMBER temps)
    Q_PROPERTY(QList<bool> is_balancing MEMBER is_balancing)
    Q_PROPERTY(double temp_ic MEMBER temp_ic)
    Q_PROPERTY(double humidity MEMBER humidity)
    Q_PROPERTY(double pressure MEMBER pressure)
    Q_PROPERTY(double temp_hum_sensor MEMBER temp_hum_sensor)
    Q_PROPERTY(double temp_cells_highest MEMBER temp_cells_highest)
    Q_PROPERTY(double soc MEMBER soc)
    Q_PROPERTY(double soh MEMBER soh)
    Q_PROPERTY(int can_id MEMBER can_id)
    Q_PROPERTY(double ah_cnt_chg_total MEMBER ah_cnt_chg_total)
    Q_PROPERTY(double wh_cnt_chg_total MEMBER wh_cnt_chg_total)
    Q_PROPERTY(double ah_cnt_dis_total MEMBER ah_cnt_dis_total)
    Q_PROPERTY(double wh_cnt_dis_total MEMBER wh_cnt_dis_total)
    Q_PROPERTY(int data_version MEMBER data_version)
    Q_PROPERTY(QString status MEMBER status)

public:
    double v_tot = 0;
    double v_charge = 0;
    double i_in = 0;
    double i_in_ic = 0;
    double ah_cnt = 0;
    double wh_cnt = 0;
    // The three lists are independent and start empty. Nothing in the record ties their lengths
    // together, so check each size before using one index for a cell's voltage and its balancing
    // state.
    QList<double> v_cells;
    QList<double> temps;
    QList<bool> is_balancing;
    double temp_ic = 0;
    double humidity = 0;
    double pressure = 0;
    double temp_hum_sensor = 0;
    double temp_cells_highest = 0;
    double soc = 0;
    double soh = 0;
    // Starts at -1 because 0 can be a real CAN id; a negative value therefore means that no board
    // has been entered.
    int can_id = -1;
    // The four totals keep charge and discharge apart, so a net figure has to be formed by
    // subtraction.
    double ah_cnt_chg_total = 0;
    double wh_cnt_chg_total = 0;
    double ah_cnt_dis_total = 0;
    double wh_cnt_dis_total = 0;
    int data_version = 0;
    QString status;
    // Milliseconds since the epoch of the last update; -1 when never updated.
    qint64 updateTime = -1;

    // Has to be called by the code that fills the record, since assigning fields does not touch
    // the time. A copy keeps the stamp of its source, so its age goes on from the original update.
    // The time comes from the system clock, and changing that clock shifts the reported age.
    void updateTimeStamp();
    // Seconds since the last update, -1 when never updated.
    Q_INVOKABLE double age() const;
};

// Firmware and hardware description from the firmware-version reply.
struct FW_RX_PARAMS
{
    Q_GADGET
    Q_PROPERTY(int major MEMBER major)
    Q_PROPERTY(int minor MEMBER minor)
    Q_PROPERTY(QString fwName MEMBER fwName)
    Q_PROPERTY(QString hw MEMBER hw)
    Q_PROPERTY(QByteArray uuid MEMBER uuid)
    Q_PROPERTY(bool isPaired MEMBER isPaired)
    Q_PROPERTY(int isTestFw MEMBER isTestFw)
    Q_PROPERTY(HW_TYPE hwType MEMBER hwType)
    Q_PROPERTY(int customConfigNum MEMBER customConfigNum)
    Q_PROPERTY(bool hasQmlHw MEMBER hasQmlHw)
    Q_PROPERTY(bool qmlHwFullscreen MEMBER qmlHwFullscreen)
    Q_PROPERTY(bool hasQmlApp MEMBER hasQmlApp)
    Q_PROPERTY(bool qmlAppFullscreen MEMBER qmlAppFullscreen)
    Q_PROPERTY(bool nrfNameSupported MEMBER nrfNameSupported)
    Q_PROPERTY(bool nrfPinSupported MEMBER nrfPinSupported)
    Q_PROPERTY(uint hwConfCrc MEMBER hwConfCrc)

public:
    // Both version numbers start at -1, which no firmware reports, so a negative value shows that
    // the record has not been filled. Zero would not do, as it is a possible version number.
    int major = -1;
    int minor = -1;
    QString fwName;
    QString hw;
    // Raw bytes, not text. CONFIG_BACKUP::kelb_uuid is a QString, so the two have to be brought to
    // one form before they are compared.
    QByteArray uuid;
    bool isPaired = false;
    // An int and not a flag, so it can carry more than two states; comparing it with true would
    // match only the value 1.
    int isTestFw = 0;
    // A fresh record already names the KELB type, and hwTypeStr() then returns "KELB". Look at the
    // version numbers first to learn whether a reply has been stored.
    HW_TYPE hwType = HW_TYPE_KELB;
    int customConfigNum = 0;
    // Has no property line, so C++ code can read it but QML cannot.
    bool hasPhaseFilters = false;
    bool hasQmlHw = false;
    // Describes the interface announced by hasQmlHw and has no meaning while that flag is false;
    // the app pair below works the same way.
    bool qmlHwFullscreen = false;
    bool hasQmlApp = false;
    bool qmlAppFullscreen = false;
    bool nrfNameSupported = false;
    bool nrfPinSupported = false;
    uint hwConfCrc = 0;

    // "KELB", "KELB BMS", "Custom Module" or "Unknown Hardware"; the QML
    // interfaces compare these texts literally.
    Q_INVOKABLE QString hwTypeStr() const;
};

// One power switch.
struct PSW_STATUS
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(int psws_num MEMBER psws_num)
    Q_PROPERTY(double age_seconds MEMBER age_seconds)
    Q_PROPERTY(double v_in MEMBER v_in)
    Q_PROPERTY(double v_out MEMBER v_out)
    Q_PROPERTY(double temp MEMBER temp)
    Q_PROPERTY(bool is_out_on MEMBER is_out_on)
    Q_PROPERTY(bool is_pch_on MEMBER is_pch_on)
    Q_PROPERTY(bool is_dsc_on MEMBER is_dsc_on)

public:
    // Negative until a switch has been entered, as 0 may be a valid id.
    int id = -1;
    int psws_num = 0;
    // A negative age means that no status has arrived. Code testing for fresh data has to rule
    // that out first: -1 is also below an upper limit such as 2 seconds.
    double age_seconds = -1.0;
    double v_in = 0;
    double v_out = 0;
    double temp = 0;
    bool is_out_on = false;
    bool is_pch_on = false;
    bool is_dsc_on = false;
};

// Inputs of one IO board.
struct IO_BOARD_VALUES
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QList<double> adc_1_4 MEMBER adc_1_4)
    Q_PROPERTY(QList<double> adc_5_8 MEMBER adc_5_8)
    Q_PROPERTY(QList<bool> digital MEMBER digital)
    Q_PROPERTY(double adc_1_4_age MEMBER adc_1_4_age)
    Q_PROPERTY(double adc_5_8_age MEMBER adc_5_8_age)
    Q_PROPERTY(double digital_age MEMBER digital_age)

public:
    int id = -1;
    // The two analog groups and the digital inputs are kept apart, each with its own age below,
    // because one can be current while another is old. An empty list means no values, not inputs
    // at zero.
    QList<double> adc_1_4;
    QList<double> adc_5_8;
    QList<bool> digital;
    // Each age starts at -1 and belongs to one list only, so check the age that goes with the list
    // being read.
    double adc_1_4_age = -1.0;
    double adc_5_8_age = -1.0;
    double digital_age = -1.0;
};

// Position fix.
struct GNSS_DATA
{
    Q_GADGET
    Q_PROPERTY(double lat MEMBER lat)
    Q_PROPERTY(double lon MEMBER lon)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(double speed MEMBER speed)
    Q_PROPERTY(double hdop MEMBER hdop)
    Q_PROPERTY(int ms_today MEMBER ms_today)
    Q_PROPERTY(int yy MEMBER yy)
    Q_PROPERTY(int mo MEMBER mo)
    Q_PROPERTY(int dd MEMBER dd)
    Q_PROPERTY(double age_s MEMBER age_s)

public:
    // Zero latitude and longitude are also a real place, so the coordinates alone do not show
    // whether a fix has been stored.
    double lat = 0;
    double lon = 0;
    double height = 0;
    double speed = 0;
    double hdop = 0;
    // Time of day in milliseconds; the largest value, 86,399,999, fits an int. The date is held
    // separately below.
    int ms_today = 0;
    int yy = 0;
    int mo = 0;
    int dd = 0;
    // Starts at 0, unlike the ages in PSW_STATUS and IO_BOARD_VALUES, so a test for a negative age
    // works on those records but not on this one.
    double age_s = 0;
};

// Description of one field of a log stream.
struct LOG_HEADER
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString unit MEMBER unit)
    Q_PROPERTY(int precision MEMBER precision)
    Q_PROPERTY(bool isTimeStamp MEMBER isTimeStamp)
    Q_PROPERTY(bool isRelativeToFirst MEMBER isRelativeToFirst)
    Q_PROPERTY(double scaleStep MEMBER scaleStep)
    Q_PROPERTY(double scaleMax MEMBER scaleMax)

public:
    // The constructor below would otherwise suppress the implicit default one, which is needed to
    // create an empty record, for example when a QVariant holds no matching value.
    LOG_HEADER() = default;
    // The two flags stand side by side and have the same type, so swapping them compiles without a
    // message. Note that isRelativeToFirst comes first here, while the property list names
    // isTimeStamp first. The strings are taken by value and moved into the members, which spares a
    // second copy when the caller passes temporaries.
    LOG_HEADER(QString key, QString name, QString unit, int precision, bool isRelativeToFirst, bool isTimeStamp,
               double scaleStep, double scaleMax)
        : key(std::move(key))
        , name(std::move(name))
        , unit(std::move(unit))
        , precision(precision)
        , isRelativeToFirst(isRelativeToFirst)
        , isTimeStamp(isTimeStamp)
        , scaleStep(scaleStep)
        , scaleMax(scaleMax)
    {
    }

    QString key;
    QString name;
    QString unit;
    // These defaults apply to a default-constructed record only; the long constructor sets every
    // member from its arguments.
    int precision = 2;
    bool isRelativeToFirst = false;
    bool isTimeStamp = false;
    double scaleStep = 0.1;
    double scaleMax = 99.99;

    // Unlike the realtime records, this one really compares: every member has to match, the two
    // scales exactly. It can therefore be used to tell whether a field description has changed.
    bool operator==(const LOG_HEADER &) const = default;
};

// One sample of the realtime log.
struct LOG_DATA
{
    Q_GADGET
    Q_PROPERTY(MC_VALUES values MEMBER values)
    Q_PROPERTY(SETUP_VALUES setupValues MEMBER setupValues)
    Q_PROPERTY(IMU_VALUES imuValues MEMBER imuValues)
    Q_PROPERTY(int valTime MEMBER valTime)
    Q_PROPERTY(int posTime MEMBER posTime)
    Q_PROPERTY(double lat MEMBER lat)
    Q_PROPERTY(double lon MEMBER lon)
    Q_PROPERTY(double alt MEMBER alt)
    Q_PROPERTY(double gVel MEMBER gVel)
    Q_PROPERTY(double vVel MEMBER vVel)
    Q_PROPERTY(double hAcc MEMBER hAcc)
    Q_PROPERTY(double vAcc MEMBER vAcc)

public:
    // The nested records are full copies, so a sample stays unchanged when newer values arrive.
    // Each kind has its own time below, because they need not have been received at the same
    // moment.
    MC_VALUES values;
    SETUP_VALUES setupValues;
    IMU_VALUES imuValues;
    int valTime = 0;
    // Starts at -1, as do the IMU and position times, so that a missing part differs from one
    // received at time 0. This time and the IMU time have no property lines and are visible to C++
    // only.
    int setupValTime = -1;
    int imuValTime = -1;
    int posTime = -1;
    // The position fields down to vAcc belong to posTime; while that is negative their zeros are
    // defaults and not a measured place.
    double lat = 0;
    double lon = 0;
    double alt = 0;
    double gVel = 0;
    double vVel = 0;
    double hAcc = 0;
    double vAcc = 0;
};

// One entry of a board directory listing.
struct FILE_LIST_ENTRY
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool isDir MEMBER isDir)
    Q_PROPERTY(int size MEMBER size)

public:
    QString name;
    bool isDir = false;
    // A signed 32-bit count, so it can express sizes up to 2,147,483,647.
    int size = 0;
};

// Result of the BLDC parameter detection.
struct bldc_detect
{
    Q_GADGET
    Q_PROPERTY(double cycle_int_limit MEMBER cycle_int_limit)
    Q_PROPERTY(double bemf_coupling_k MEMBER bemf_coupling_k)
    Q_PROPERTY(QList<int> hall_table MEMBER hall_table)
    Q_PROPERTY(int hall_res MEMBER hall_res)

public:
    double cycle_int_limit = 0;
    double bemf_coupling_k = 0;
    // Empty until a result is stored, so check the size before reading an entry.
    QList<int> hall_table;
    int hall_res = 0;
};

// Result of the encoder detection.
struct ENCODER_DETECT_RES
{
    Q_GADGET
    Q_PROPERTY(double offset MEMBER offset)
    Q_PROPERTY(double ratio MEMBER ratio)
    Q_PROPERTY(bool inverted MEMBER inverted)
    Q_PROPERTY(bool detect_rx MEMBER detect_rx)

public:
    double offset = 0;
    double ratio = 0;
    bool inverted = false;
    // Starts false beside an offset and ratio of zero. Since an offset of zero can also be a
    // genuine result, the numbers alone cannot tell a default record from a filled one.
    bool detect_rx = false;
};

// Statistics of the running script, with its global numeric bindings.
struct LISP_STATS
{
    Q_GADGET
    Q_PROPERTY(double cpu_use MEMBER cpu_use)
    Q_PROPERTY(double heap_use MEMBER heap_use)
    Q_PROPERTY(double mem_use MEMBER mem_use)
    Q_PROPERTY(double stack_use MEMBER stack_use)
    Q_PROPERTY(QString done_ctx_r MEMBER done_ctx_r)

public:
    double cpu_use = 0;
    double heap_use = 0;
    double mem_use = 0;
    double stack_use = 0;
    QString done_ctx_r;
    // A list of pairs keeps the order of arrival and allows a name to occur twice, which a map
    // would not; finding a name takes a linear search. It has no property line, so QML cannot read
    // it from the record.
    QList<QPair<QString, double>> number_bindings;
};

// Temporary motor limits of a ride profile.
struct MCCONF_TEMP
{
    Q_GADGET
    Q_PROPERTY(double current_min_scale MEMBER current_min_scale)
    Q_PROPERTY(double current_max_scale MEMBER current_max_scale)
    Q_PROPERTY(double erpm_or_speed_min MEMBER erpm_or_speed_min)
    Q_PROPERTY(double erpm_or_speed_max MEMBER erpm_or_speed_max)
    Q_PROPERTY(double duty_min MEMBER duty_min)
    Q_PROPERTY(double duty_max MEMBER duty_max)
    Q_PROPERTY(double watt_min MEMBER watt_min)
    Q_PROPERTY(double watt_max MEMBER watt_max)
    Q_PROPERTY(QString name MEMBER name)

public:
    // All limits start at 0, and for a scale that means no current rather than no change. Fill
    // every limit before using the record: a scale left alone would act as a full restriction,
    // where 1.0 is the factor without effect.
    double current_min_scale = 0;
    double current_max_scale = 0;
    // One pair of fields serves two quantities, and the record does not say which one it holds.
    // The code that fills it and the code that reads it have to agree, or a speed will be taken
    // for an ERPM value.
    double erpm_or_speed_min = 0;
    double erpm_or_speed_max = 0;
    double duty_min = 0;
    double duty_max = 0;
    double watt_min = 0;
    double watt_max = 0;
    QString name;
};

// One stored configuration backup.
struct CONFIG_BACKUP
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString kelb_uuid MEMBER kelb_uuid)
    Q_PROPERTY(QString mcconf_xml_compressed MEMBER mcconf_xml_compressed)
    Q_PROPERTY(QString appconf_xml_compressed MEMBER appconf_xml_compressed)
    Q_PROPERTY(QString customconf_xml_compressed MEMBER customconf_xml_compressed)

public:
    QString name;
    QString kelb_uuid;
    // The compressed configurations are held as QString, so binary data has to be in a text
    // encoding before it is stored here. An empty string is the default and means that this part
    // has not been set.
    QString mcconf_xml_compressed;
    QString appconf_xml_compressed;
    QString customconf_xml_compressed;
};

// One device reachable through a TCP hub.
struct TCP_HUB_DEVICE
{
    Q_GADGET
    Q_PROPERTY(QString server MEMBER server)
    Q_PROPERTY(int port MEMBER port)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString password MEMBER password)

public:
    QString server;
    // Held as int, but ping() narrows it to 16 bits, so keep it within 1 to 65535.
    int port = 65101;
    QString id;
    // Takes no part in uuid() or ping(). Two entries that differ only in the password therefore
    // have the same identifier, and a successful ping says nothing about whether the password is
    // right.
    QString password;

    // "server:port:id"
    Q_INVOKABLE QString uuid() const;
    // Asks the hub whether the device is there; blocks for at most about two
    // seconds while an event loop runs.
    Q_INVOKABLE bool ping() const;
};

// One serial port offered for connection.
struct KSerialInfo_t
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString systemPath MEMBER systemPath)
    Q_PROPERTY(bool isKelb MEMBER isKelb)
    Q_PROPERTY(bool isEsp MEMBER isEsp)

public:
    QString name;
    QString systemPath;
    // The two flags are independent and both start false, so a port of unknown kind is a normal
    // case to handle.
    bool isKelb = false;
    bool isEsp = false;
};

// A package as read from a package file or archive.
struct KelbPackage
{
    Q_GADGET
    Q_PROPERTY(QByteArray compressedData MEMBER compressedData)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString description_md MEMBER description_md)
    Q_PROPERTY(QByteArray lispData MEMBER lispData)
    Q_PROPERTY(QString qmlFile MEMBER qmlFile)
    Q_PROPERTY(QString pkgDescQml MEMBER pkgDescQml)
    Q_PROPERTY(QString profile MEMBER profile)
    Q_PROPERTY(QByteArray icon MEMBER icon)
    Q_PROPERTY(QByteArray iconLight MEMBER iconLight)
    Q_PROPERTY(bool qmlIsFullscreen MEMBER qmlIsFullscreen)
    Q_PROPERTY(bool isLibrary MEMBER isLibrary)
    Q_PROPERTY(bool loadOk MEMBER loadOk)

public:
    // Held beside the unpacked fields with no link between them: changing the name or a script
    // does not change these bytes, and replacing the bytes does not refresh the fields.
    QByteArray compressedData;
    // Not empty by default, so an empty-name test does not recognise a package that was never
    // read; loadOk serves that purpose.
    QString name = QStringLiteral("KELB Package Name");
    QString description;
    QString description_md;
    QByteArray lispData;
    QString qmlFile;
    QString pkgDescQml;
    QString profile;
    // Used in dark mode, while iconLight is used otherwise. A package that sets only one of them
    // gets the built-in icon from iconSrc() under the other theme.
    QByteArray icon;
    QByteArray iconLight;
    bool qmlIsFullscreen = false;
    bool isLibrary = false;
    // False until the code that reads a package sets it, so check it before using the other
    // fields.
    bool loadOk = false;

    // An image source for QML: the theme's icon as a data URL, or the
    // built-in package icon when the package has none.
    Q_INVOKABLE QString iconSrc() const;
    // The icon bytes of the current theme; the other theme's icon is no
    // stand-in.
    QByteArray themeIcon() const;
};

// An MP3 file decoded into one channel; fSamp -1 means nothing was decoded.
struct MiniMp3Dec
{
    Q_GADGET
    Q_PROPERTY(QList<double> samples MEMBER samples)
    Q_PROPERTY(int fSamp MEMBER fSamp)

public:
    // Eight bytes per sample, so longer recordings take noticeable memory: 88,200 samples need
    // 705,600 bytes.
    QList<double> samples;
    // Check that it is positive before dividing by it. The playing time is the number of samples
    // divided by this rate: 88,200 samples at 44,100 per second last 2 seconds.
    int fSamp = -1;
};

// Nunchuk input as sent by setChukData; the caller fills every member.
struct chuck_data
{
    // No member has an initial value, unlike in the records above, so a plain local variable holds
    // indeterminate numbers and button states. Creating it with empty braces sets everything to
    // zero and false.
    int joystick_x;
    int joystick_y;
    int accel_x;
    int accel_y;
    int accel_z;
    bool button_1;
    bool button_2;
};

// -- records of the command families --

Q_DECLARE_METATYPE(MC_VALUES)
Q_DECLARE_METATYPE(SETUP_VALUES)
Q_DECLARE_METATYPE(IMU_VALUES)
Q_DECLARE_METATYPE(STAT_VALUES)
Q_DECLARE_METATYPE(BMS_VALUES)
Q_DECLARE_METATYPE(FW_RX_PARAMS)
Q_DECLARE_METATYPE(PSW_STATUS)
Q_DECLARE_METATYPE(IO_BOARD_VALUES)
Q_DECLARE_METATYPE(GNSS_DATA)
Q_DECLARE_METATYPE(LOG_HEADER)
Q_DECLARE_METATYPE(LOG_DATA)
Q_DECLARE_METATYPE(FILE_LIST_ENTRY)
Q_DECLARE_METATYPE(bldc_detect)
Q_DECLARE_METATYPE(ENCODER_DETECT_RES)
Q_DECLARE_METATYPE(LISP_STATS)
Q_DECLARE_METATYPE(MCCONF_TEMP)
Q_DECLARE_METATYPE(CONFIG_BACKUP)
Q_DECLARE_METATYPE(TCP_HUB_DEVICE)
Q_DECLARE_METATYPE(KSerialInfo_t)
Q_DECLARE_METATYPE(KelbPackage)
Q_DECLARE_METATYPE(MiniMp3Dec)
