# Texts of the info definition sets and of fw.xml.

def img(name):
    return '<img src=":/res/icons/%s.png" width="24"/>' % name

MOTOR_SETTING = (
    '<h3>Motor Settings</h3>'
    '<p>The pages below this one edit the motor configuration: current, voltage, speed, power and '
    'temperature limits, the motor type and its sensors, and the parameters of the motor itself. '
    'Every edit changes the configuration held by Fernwick Tool only; nothing reaches the '
    'controller until it is written.</p>'
    '<ul>'
    '<li>' + img('motor_up') + ' writes the motor configuration to the controller.</li>'
    '<li>' + img('motor_default') + ' reads the default motor configuration of the controller.</li>'
    '<li>' + img('motor_down') + ' reads the motor configuration from the controller.</li>'
    '</ul>'
    '<p>Every parameter has a row of its own with buttons on the right: ' + img('Upload-96') +
    ' reads the current value of this parameter alone, ' + img('Data Backup-96') +
    ' reads its default value and ' + img('Help-96') + ' shows what it does.</p>'
    '<p>The Motor Setup Wizard below walks through motor detection step by step.</p>')

APP_SETTING = (
    '<h3>App Settings</h3>'
    '<p>The pages below this one edit the app configuration: which input controls the motor '
    '(PPM receiver, analog throttle, UART remote, pedal sensor) and how it does so, the CAN bus '
    'settings and the IMU. Edits stay in Fernwick Tool until the configuration is written.</p>'
    '<ul>'
    '<li>' + img('app_up') + ' writes the app configuration to the controller.</li>'
    '<li>' + img('app_default') + ' reads the default app configuration of the controller.</li>'
    '<li>' + img('app_down') + ' reads the app configuration from the controller.</li>'
    '</ul>'
    '<p>As on the motor pages, ' + img('Upload-96') + ' reads one parameter, ' +
    img('Data Backup-96') + ' reads its default and ' + img('Help-96') +
    ' explains it.</p>'
    '<p>The Input Setup Wizard below sets up the most common inputs.</p>')

DATA_ANALYSIS = (
    '<h3>Data Analysis</h3>'
    '<p>The pages below this one show what the controller measures, live or sampled.</p>'
    '<p>' + img('expand_off') + ' ' + img('expand_on') + ' scale the plots to fit the data '
    'horizontally, ' + img('expand_v_off') + ' ' + img('expand_v_on') + ' vertically. ' +
    img('size_off') + ' ' + img('size_on') + ' let the mouse wheel zoom the plots; with ' +
    img('size_off') + ' it zooms both axes.</p>'
    '<p>' + img('rt_on') + ' streams realtime data from the controller while it is on, and ' +
    img('Upload-96') + ' starts a sampling run of the ' + img('motor') + ' motor currents and '
    'voltages.</p>')

INFO = [
    # name, type, longName, description, valString
    ('motor_setting_description', 0, 'Motor Settings', MOTOR_SETTING, None),
    ('app_setting_description', 0, 'App Settings', APP_SETTING, None),
    ('data_analysis_description', 0, 'Data Analysis', DATA_ANALYSIS, None),
    ('dev_tools_description', 0, 'Developer Tools',
     '<h3>Developer Tools</h3><p>The pages below this one are meant for development and '
     'debugging: the terminal of the controller, the QML and LispBM script editors, the CAN '
     'tools and the display tool. They give direct access to the controller, so use them with '
     'care.</p>', None),
    ('help_bldc_detect', 0, 'BLDC Detection',
     '<p>Detects the BLDC parameters of the motor: the integrator limit, the BEMF coupling and '
     'the hall sensor table when hall sensors are connected.</p><ol>'
     '<li>Set the current to about a third of what the motor can take continuously.</li>'
     '<li>Make sure the motor can spin freely without load.</li>'
     '<li>Start the detection and wait until the motor stops.</li>'
     '<li>Apply the result and write the motor configuration.</li></ol>', None),
    ('help_foc_detect', 0, 'FOC Detection',
     '<p>Measures the resistance, inductance and flux linkage of the motor and works out the '
     'current controller gains and the observer gain from them.</p><ol>'
     '<li>Measure R and L with the motor standing still.</li>'
     '<li>Measure the flux linkage; the motor spins up in open loop, so it must turn freely.</li>'
     '<li>Calculate KP, KI and the observer gain, then apply them and write the motor '
     'configuration.</li></ol>'
     '<p>The time constant sets the bandwidth of the current controller; 1000 µs suits most '
     'motors.</p>', None),
    ('help_foc_encoder_detect', 0, 'FOC Encoder Detection',
     '<p>Finds the offset, the ratio and the direction of an encoder. The motor is locked in '
     'place and turned slowly with the detection current, so it must be free to turn. Use a '
     'current that turns the motor reliably without heating it.</p>', None),
    ('help_foc_hall_detect', 0, 'FOC Hall Sensor Detection',
     '<p>Finds the hall sensor table for FOC. The motor is turned slowly with the detection '
     'current in both directions and the angle of every hall state is recorded. An entry of '
     '255 marks a state that was never seen; a valid table has six valid entries.</p>', None),
    ('help_battery_cutoff', 0, 'Battery Cutoff',
     '<p>The battery cutoff voltages protect the battery from deep discharge. Below the start '
     'voltage the motor current is reduced, and at the end voltage no current is allowed any '
     'more. The calculator works them out from the number of cells in series and the cell '
     'chemistry.</p>', None),
    ('help_nrf_pair', 0, 'NRF Pairing',
     '<p>Pairing gives the controller and an NRF remote a shared random address and channel.</p>'
     '<ol><li>Switch the remote off.</li><li>Press Start; the controller listens for the set '
     'number of seconds.</li><li>Switch the remote on while the time runs.</li></ol>'
     '<p>Pairing writes the new address into the app configuration of the controller.</p>',
     None),
    ('help_can_forward', 0, 'CAN Forwarding',
     'When CAN forwarding is enabled, all communication will be forwarded over CAN bus to the '
     'KELB with the ID selected in the ID box in the connection page.', None),
    ('help_rt_logging', 0, 'Realtime Logging',
     '<p>Realtime logging writes the realtime values of the controller, the vehicle values and '
     'the IMU values to a CSV file while it is on, one line per sample. When position logging '
     'is allowed, the position of the phone or computer is logged too. The files can be opened '
     'in the log analysis afterwards.</p>', None),
    ('app_ppm_mapping_help', 0, 'PPM Pulselength Mapping',
     '<p>Maps the pulse lengths of the receiver to the throttle range.</p><ol>'
     '<li>Switch on the transmitter and the receiver and make sure the PPM app is running.</li>'
     '<li>Press Reset.</li><li>Move the throttle to its minimum, then to its maximum, and leave '
     'it in the centre.</li><li>Press Apply and write the app configuration.</li></ol>', None),
    ('app_adc_mapping_help', 0, 'ADC Voltage Mapping',
     '<p>Maps the voltages of the throttle (ADC1) and of the brake (ADC2) to the input '
     'range.</p><ol><li>Make sure the ADC app is running.</li><li>Press Reset.</li>'
     '<li>Move the throttle and the brake through their full travel and release them.</li>'
     '<li>Press Apply and write the app configuration.</li></ol>', None),
    ('fw_not_downloaded', 0, 'Firmware Not Downloaded',
     '<p>The firmware archive has not been downloaded yet. Download it from the firmware page '
     'to see the firmwares for this hardware.</p>', None),
    ('fw_not_included', 0, 'Firmware Not Included',
     '<p>No firmware for this hardware is included in Fernwick Tool or in the downloaded '
     'archive. Ask the maker of the hardware for a firmware file and upload it with the custom '
     'file option.</p>', None),
    ('wizard_startup_intro', 0, 'Welcome to Fernwick Tool',
     '<p>Welcome to Fernwick Tool, the configuration tool for KELB motor controllers.</p>'
     '<p>This introduction shows important usage information and the warranty statement. '
     'Please read both carefully; you have to accept them before the tool can be used.</p>',
     None),
    ('wizard_startup_usage', 3, 'Usage',
     '<h3>Important usage information</h3>'
     '<p>Motor controllers handle high currents and voltages. A wrong configuration can '
     'destroy the motor, the controller or the battery, and a vehicle can start moving '
     'unexpectedly.</p><ul>'
     '<li>Keep the vehicle off the ground, or the motor free to spin, while configuring and '
     'detecting.</li>'
     '<li>Check every current and voltage limit against the ratings of your motor, battery and '
     'controller.</li>'
     '<li>Never change the configuration while riding.</li>'
     '<li>Wear protective gear when testing a vehicle.</li></ul>'
     '<p>You use Fernwick Tool at your own risk.</p>', 'Important usage information'),
    ('wizard_startup_warranty', 3, 'Warranty',
     '<h3>LIMITED WARRANTY STATEMENT</h3>'
     '<p>The warranty of the hardware is given by its maker and covers defects in materials '
     'and workmanship under normal use. It does not cover damage caused by a configuration '
     'outside the ratings of the hardware, by firmware not released for it, by wrong wiring, '
     'water, crashes or other misuse.</p>'
     '<p>Fernwick Tool is provided as it is, without any warranty, to the extent permitted by '
     'law.</p>', 'LIMITED WARRANTY STATEMENT'),
    ('wizard_startup_conclusion', 0, 'Conclusion',
     '<p>You are all set. Connect to a controller from the connection page, or start one of '
     'the setup wizards on the welcome page.</p>', None),
    ('gpl_text', 0, 'License',
     '<p>Fernwick Tool is free software: you can redistribute it and/or modify it under the '
     'terms of the GNU General Public License as published by the Free Software Foundation, '
     'either version 3 of the License, or (at your option) any later version.</p>'
     '<p>Fernwick Tool is distributed in the hope that it will be useful, but WITHOUT ANY '
     'WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A '
     'PARTICULAR PURPOSE. See the GNU General Public License for more details.</p>', None),
    ('ios_license_text', 0, 'License',
     '<p>Fernwick Tool is provided free of charge for use with KELB motor controllers. It is '
     'provided as it is, without warranty of any kind.</p>', None),
]

KNOWN_ISSUE_503 = ('fw_5.3', 0, 'Firmware 5.03',
                   '<p>Firmware 5.03 has known issues: the redundant throttle check, the hold at '
                   'full brake and gesture cruise control are missing, and CAN status messages '
                   'can only be sent at one rate. Updating to the latest firmware is '
                   'recommended.</p>', None)

FW_NOTES = [
    ('fw_5.3', 0, 'Firmware 5.03',
     '<p><b>Firmware 5.03:</b> controllers of some outside makers report this version with '
     'their own firmware. Their settings may mean something else than the parameter names '
     'say; check before writing a configuration.</p>', None),
    ('fw_6.6', 0, 'Firmware 6.06',
     '<p><b>Firmware 6.06:</b> the MOSFET temperature limits are kept with one decimal, and the '
     'redundant throttle check is not available yet.</p>', None),
]
