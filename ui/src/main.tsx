import { createRoot } from 'react-dom/client';
import { App } from './App';
import { forwardLogRecords } from './logForwarding';
import './styles.css';

forwardLogRecords();
const root = document.getElementById('root');
if (root !== null) createRoot(root).render(<App />);
