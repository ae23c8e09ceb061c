/*
 * Spreads each controller reply over twelve parallel lists and empties them together, so one index
 * means the same sample in every list.
 */
#include "experimentsamples.h"

#include "datatypes.h"

void ExperimentSamples::append(double timeS, const MC_VALUES &values)
{
    time.append(timeS);
    currentIn.append(values.current_in);
    currentMotor.append(values.current_motor);
    voltageIn.append(values.v_in);
    power.append(values.current_in * values.v_in);
    erpm.append(values.rpm);
    tempFet.append(values.temp_mos);
    tempFet1.append(values.temp_mos_1);
    tempFet2.append(values.temp_mos_2);
    tempFet3.append(values.temp_mos_3);
    tempMotor.append(values.temp_motor);
    duty.append(values.duty_now * 100.0);
}

void ExperimentSamples::clear()
{
    // A series missing from this list would keep its old rows and fall out of step with the
    // others.
    for (QList<double> *series : {&time, &currentIn, &currentMotor, &voltageIn, &power, &erpm, &tempFet, &tempFet1,
                                  &tempFet2, &tempFet3, &tempMotor, &duty}) {
        series->clear();
    }
}
